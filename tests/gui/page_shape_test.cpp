// The pre-pass over a page: it counts nesting at least as deep as Qt's parser builds it, so
// that no markup slips a deep page past it, and still lets an ordinary sloppy notice through;
// and the plain text shown of a page past it.
#include "gui/common/page_shape.h"

#include <gtest/gtest.h>

#include "gui/common/page_browser.h"

namespace kelvarin::gui::test {
namespace {

QString Repeated(const QString& part, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

TEST(PageShape, NestingIsCountedAsQtsParserBuildsIt) {
    const PageBounds bounds{
        .deepest = 50, .elements = 100000, .tableCells = 100000, .characters = 1000000};
    const struct {
        const char* shape;
        QString html;
        bool fits;
    } cases[] = {
        // What a hand-written notice does: unclosed items, paragraphs, cells and rows.
        {"unclosed list items", "<ul>" + Repeated("<li>item", 500), true},
        {"unclosed paragraphs", Repeated("<p>text", 500), true},
        {"unclosed cells and rows", "<table>" + Repeated("<tr><td>a<td>b<th>c", 500), true},
        {"unclosed definitions", "<dl>" + Repeated("<dt>term<dd>meaning", 500), true},
        {"pictures and breaks", Repeated("<img src=a.png><br><hr><meta>", 500), true},
        {"closed elements", Repeated("<div><span><b>x</b></span></div>", 500), true},
        {"end tags that close nothing", Repeated("</div></table>", 500) + "<div>", true},
        {"an end tag that closes what is inside",
         "<div>" + Repeated("<span>", 40) + "</div>" + Repeated("<span>", 40), true},
        // Deep, however it is written.
        {"nested divisions", Repeated("<div>", 51), false},
        {"nested tables", Repeated("<table><tr><td>", 17), false},
        {"unknown elements", Repeated("<x-box>", 51), false},
        {"upper case", Repeated("<DIV>", 51), false},
        {"self-closed elements", Repeated("<div/>", 51), false},
        {"a space after the less-than sign", Repeated("< div>", 51), false},
        {"less-than signs in the text, which Qt takes for tags", Repeated("1 < 2, ", 51), false},
        // An item or paragraph ends another only directly inside it.
        {"list items apart", Repeated("<ul><li><div>", 17), false},
        {"list items inside blocks", "<ul><li>" + Repeated("<div><li>", 26), false},
        {"paragraphs inside bold", Repeated("<p><b>", 26), false},
        // A cell with no row around it gets a table and a row from the parser.
        {"a cell without a row", Repeated("<div>", 48) + "<td>", false},
        {"a row without a table", Repeated("<div>", 49) + "<tr>", false},
        // An end tag of a name that is not open closes nothing.
        {"stray end tags", Repeated("<div></span>", 51), false},
        // Names the parser decodes or lowers its own way are taken at their worst.
        {"a character reference in a name", Repeated("<t&#100;>", 17), false},
        {"a quoted name", Repeated("<'td'>", 17), false},
        {"an end tag with a reference", Repeated("<div></d&#105;v>", 51), false},
        // A tag does not hide what follows it: the parser reads on after quotes and comments
        // that this reader does not follow.
        {"tags inside an attribute", "<p title='" + Repeated("<div>", 51) + "'>", false},
        {"tags after a comment opened in an attribute",
         "<p title='<!--'>" + Repeated("<div>", 51) + "<p title='-->'>", false},
        {"tags inside a comment", "<!--" + Repeated("<div>", 51) + "-->", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.shape);
        EXPECT_EQ(PageFitsBounds(entry.html, bounds), entry.fits);
    }
}

// A cell inside n tables costs 2^(n-1): Qt sizes each table's columns by laying its cells
// out twice.
TEST(PageShape, ElementsCellsAndCharactersAreCountedWhereverTheyAre) {
    const PageBounds bounds{.deepest = 1000, .elements = 100, .tableCells = 20, .characters = 2000};
    const QString nested =
        "<table><tr><td>" + Repeated("<table><tr><td>x</td><td>y</td></tr></table>", 2);
    const struct {
        const char* shape;
        QString html;
        bool fits;
    } cases[] = {
        {"100 elements", Repeated("<p>x</p>", 100), true},
        {"101 elements", Repeated("<p>x</p>", 101), false},
        {"101 elements that hold nothing", Repeated("<br>", 101), false},
        {"20 cells", "<table><tr>" + Repeated("<td>x</td>", 20), true},
        {"21 cells", "<table><tr>" + Repeated("<th>x</th>", 21), false},
        {"21 cells in tables apart", Repeated("<table><tr><td>x</td></tr></table>", 21), false},
        // A cell holding two tables of two cells: 1 + 4 × 2.
        {"tables in a cell", nested, true},
        // Three tables deep: 1 + 2 + 4 + 4 × 4.
        {"tables three deep", Repeated("<table><tr><td>", 3) + Repeated("<td>", 4), false},
        {"2,000 characters of text", "<p>" + QString(1000, u'x') + "</p><p>" + QString(1000, u'x'),
         true},
        {"2,001 characters of text", "<p>" + QString(1001, u'x') + "<p>" + QString(1000, u'x'),
         false},
        {"a long attribute", "<img src='" + QString(5000, u'x') + "'>", true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.shape);
        EXPECT_EQ(PageFitsBounds(entry.html, bounds), entry.fits);
    }
}

TEST(PageShape, TheTextOfAPageIsItsWordsLineByLine) {
    const struct {
        const char* what;
        QString html;
        QString text;
    } cases[] = {
        {"blocks", "<h1>标题</h1><p>第一段</p><div>第二段<br>下一行</div>",
         "标题\n第一段\n第二段\n下一行"},
        {"white space", "  <p>  a \n\t b  </p>\n\n\n<p>c</p>  ", "a b\nc"},
        {"cells", "<table><tr><td>a<td>b</tr><tr><td>c</table>", "a b\nc"},
        {"references", "<p>&lt;b&gt; &amp; &quot;x&quot; &#20844;&#x544A; &nbsp;&copy;</p>",
         "<b> & \"x\" 公告 \u00a9"},
        {"unknown references", "<p>&bogus; & &#0; &#x110000;</p>", "&bogus; & &#0; &#x110000;"},
        {"comments, scripts and styles",
         "<title>t</title><style>p{}</style><script>if (a<b) x();</script><!-- <p>no</p> -->"
         "<p>yes</p><SCRIPT type=x>y</SCRIPT>",
         "yes"},
        {"a lone less-than sign", "<p>1 < 2</p>", "1 < 2"},
        {"an unclosed script", "<p>a</p><script>b", "a"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(PageText(entry.html, 1000).toStdString(), entry.text.toStdString());
    }
    EXPECT_EQ(PageText(Repeated("<p>word</p>", 1000), 22).toStdString(),
              "word\nword\nword\nword\nwo");
}

// The page browser's own bounds let a notice of some size through.
TEST(PageShape, ANoticeOfSomeSizeFitsThePageBrowsersBounds) {
    const QString notice =
        "<html><head><title>公告</title><link rel=stylesheet href=notice.css></head><body>" +
        Repeated(
            "<div class=box><h3>标题</h3><table><tr><td><img src=a.png><td><p>文字<br>"
            "<a href=x.html>链接</a></table><ul><li>一<li>二<li>三</ul></div>",
            40) +
        "</body></html>";
    EXPECT_TRUE(PageFitsBounds(notice, PageBrowser::kPageBounds));
}

}  // namespace
}  // namespace kelvarin::gui::test
