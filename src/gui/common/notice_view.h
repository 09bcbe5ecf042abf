#pragma once

namespace kelvarin::gui {

class WebView;

// The view of the maker's notice page, named "noticeView" wherever it is shown.
WebView* NewNoticeView();

}  // namespace kelvarin::gui
