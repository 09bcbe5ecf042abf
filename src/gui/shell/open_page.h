#pragma once

#include <QUrl>
#include <string>

#include "transport/services.h"

namespace kelvarin::gui {

// Opens an address of the version document in the user's browser, fire and forget. Nothing
// is opened for an address of one character or less, nor for one that is not a web page
// (http or https): the document comes from outside and must not start other programs.
// True when the browser was asked to open it.
bool OpenPage(const std::string& address);

// The maker's home page, opened from the menu's "功能列表(&L)".
QUrl MakerHomePage(const Services& services);

}  // namespace kelvarin::gui
