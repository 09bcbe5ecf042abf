#pragma once

#include <QString>
#include <QStringView>

namespace kelvarin::gui {

// How much a page may ask of Qt's rich text. Its parser and layout recurse once for each
// element inside another (a few thousand nested tables overflow the stack), take longer than
// linear time over the items of a list (a hundred thousand take minutes on the windows'
// thread), lay each table's cells out twice to size its columns (so a cell inside n tables
// costs 2^n, and twenty nested tables a minute) and a long paragraph slowly. A page past any
// of these is never handed to them.
struct PageBounds {
    int deepest = 0;           // elements open inside one another
    int elements = 0;          // start tags in all
    int tableCells = 0;        // td and th in all, each inside n tables counted 2^(n-1) times
    qsizetype characters = 0;  // of its text, outside the tags
};

// Whether the page stays within the bounds, read in one pass over its tags that builds
// nothing. Nesting is counted as Qt's parser nests the elements (an unclosed li or p ends at
// the next one of its kind, a cell at the next cell of its row...), never less deep, so that
// no markup the parser takes for a tag is missed: a '<' anywhere starts one.
bool PageFitsBounds(QStringView html, const PageBounds& bounds);

// The page's text without its markup, comments, scripts and styles, a line for each block
// and its character references decoded, at most mostCharacters long: what is shown of a page
// too big to draw. One pass, nothing nested.
QString PageText(QStringView html, qsizetype mostCharacters);

}  // namespace kelvarin::gui
