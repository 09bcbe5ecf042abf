#include "gui/common/page_shape.h"

#include <QStringList>
#include <vector>

namespace kelvarin::gui {
namespace {

// --- Nesting, as Qt's rich-text parser builds it ---------------------------------------------

// One element still open. A name this reader cannot be sure of (an entity or a quote in it,
// or a character outside ASCII, which the parser decodes or lowers its own way) is "unsure":
// it might be any element, so nothing is closed past it and nothing is closed by it.
struct OpenElement {
    QString name;
    bool unsure = false;
};

bool IsTableSection(const QString& name) {
    return name == u"table" || name == u"thead" || name == u"tbody" || name == u"tfoot";
}

// Where, from the innermost element out, the first one that `wanted` accepts is open.
constexpr qsizetype kNone = -1;    // none is
constexpr qsizetype kUnsure = -2;  // an unsure element comes first: it might be one
template <typename Wanted>
qsizetype FindOpen(const std::vector<OpenElement>& open, Wanted wanted) {
    for (qsizetype at = static_cast<qsizetype>(open.size()) - 1; at >= 0; --at) {
        if (open[at].unsure) {
            return kUnsure;
        }
        if (wanted(open[at].name)) {
            return at;
        }
    }
    return kNone;
}

void CloseAbove(std::vector<OpenElement>& open, qsizetype at) {
    open.resize(static_cast<size_t>(at + 1));
}

// The parser's rules for where a new element goes, each taken at its deepest: where the
// parser might close elements and this reader cannot tell, it closes none.
void Open(std::vector<OpenElement>& open, const QString& name, bool unsure) {
    if (unsure) {
        // It might be a cell with no row around it, for which the parser adds a table and a row.
        open.insert(open.end(), 3, OpenElement{QString(), true});
        return;
    }
    // Elements that hold nothing are closed as they are read.
    if (name == u"img" || name == u"hr" || name == u"br" || name == u"meta") {
        return;
    }
    const auto push = [&open](QStringView pushed) {
        open.push_back(OpenElement{pushed.toString(), false});
    };
    if (name == u"td" || name == u"th" || name == u"tr") {
        const bool cell = name != u"tr";
        const qsizetype table =
            FindOpen(open, [cell](const QString& n) { return cell ? n == u"tr" : n == u"table"; });
        if (table == kNone || table == kUnsure) {
            // A cell or row without its table: the parser makes one (and its row) around it.
            push(u"table");
            if (cell) {
                push(u"tr");
            }
        } else {
            CloseAbove(open, FindOpen(open, [cell](const QString& n) {
                           return cell ? n == u"tr" : IsTableSection(n);
                       }));
        }
        push(name);
        return;
    }
    // A p or li directly inside another ends it.
    if ((name == u"p" || name == u"li") && !open.empty() && !open.back().unsure &&
        open.back().name == name) {
        open.pop_back();
    }
    // Elements allowed only inside one kind go out to the nearest of that kind, or to the top.
    qsizetype parent = static_cast<qsizetype>(open.size()) - 1;
    if (name == u"dd" || name == u"dt") {
        parent = FindOpen(open, [](const QString& n) { return n == u"dl"; });
    } else if (name == u"thead" || name == u"tbody" || name == u"tfoot" || name == u"caption") {
        parent = FindOpen(open, [](const QString& n) { return n == u"table"; });
    } else if (name == u"body") {
        parent = FindOpen(open, [](const QString& n) { return n != u"head"; });
    }
    if (parent != kUnsure) {
        CloseAbove(open, parent);
    }
    push(name);
}

// What laying the innermost cell out costs, in cells of a table of its own: twice as much for
// each table around it. An unsure element might be a table.
qint64 CellCost(const std::vector<OpenElement>& open) {
    int tables = 0;
    for (const OpenElement& element : open) {
        tables += element.unsure || element.name == u"table" ? 1 : 0;
    }
    return qint64{1} << qBound(0, tables - 1, 40);
}

// An end tag closes the innermost open element of its name and all inside it; with none
// open, or an unsure one before it, nothing.
void Close(std::vector<OpenElement>& open, const QString& name, bool unsure) {
    if (unsure || name.isEmpty()) {
        return;
    }
    const qsizetype at = FindOpen(open, [&name](const QString& n) { return n == name; });
    if (at >= 0) {
        CloseAbove(open, at - 1);
    }
}

// Where the parser's tag name ends.
bool EndsName(QStringView html, qsizetype at) {
    const QChar c = html[at];
    return c == u'>' || c == u'<' || c == u'=' || c.isSpace() ||
           (c == u'/' && at + 1 < html.size() && html[at + 1] == u'>');
}

bool IsUnsureName(QStringView name) {
    for (const QChar c : name) {
        if (c.unicode() > 0x7f || c == u'&' || c == u'"' || c == u'\'') {
            return true;
        }
    }
    return false;
}

// --- Text -------------------------------------------------------------------------------

bool IsBlock(const QString& name) {
    static const QStringList blocks = {
        QStringLiteral("p"),       QStringLiteral("div"),    QStringLiteral("br"),
        QStringLiteral("li"),      QStringLiteral("tr"),     QStringLiteral("table"),
        QStringLiteral("ul"),      QStringLiteral("ol"),     QStringLiteral("dl"),
        QStringLiteral("dt"),      QStringLiteral("dd"),     QStringLiteral("h1"),
        QStringLiteral("h2"),      QStringLiteral("h3"),     QStringLiteral("h4"),
        QStringLiteral("h5"),      QStringLiteral("h6"),     QStringLiteral("hr"),
        QStringLiteral("pre"),     QStringLiteral("center"), QStringLiteral("address"),
        QStringLiteral("caption"), QStringLiteral("thead"),  QStringLiteral("tbody"),
        QStringLiteral("tfoot"),   QStringLiteral("body"),   QStringLiteral("blockquote"),
    };
    return blocks.contains(name);
}

// The character a reference at `at` ('&') stands for, and where it ends; a null character
// when it is none this reader knows.
QString DecodeReference(QStringView html, qsizetype at, qsizetype* end) {
    // Looked for among the next few characters only, so that a page of ampersands is read in
    // one pass.
    const qsizetype near = html.mid(at, 11).indexOf(u';');
    if (near < 0) {
        return {};
    }
    const qsizetype semicolon = at + near;
    const QStringView body = html.mid(at + 1, semicolon - at - 1);
    *end = semicolon + 1;
    if (body.startsWith(u'#')) {
        bool ok = false;
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const uint code = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return {};
        }
        const char32_t unit = code;
        return QString::fromUcs4(&unit, 1);
    }
    static const struct {
        const char16_t* name;
        const char16_t* text;
    } kNamed[] = {
        {u"amp", u"&"},         {u"lt", u"<"},         {u"gt", u">"},         {u"quot", u"\""},
        {u"apos", u"'"},        {u"nbsp", u" "},       {u"copy", u"\u00a9"},  {u"reg", u"\u00ae"},
        {u"middot", u"\u00b7"}, {u"mdash", u"\u2014"}, {u"ndash", u"\u2013"},
    };
    for (const auto& named : kNamed) {
        if (body == QStringView(named.name)) {
            return QString::fromUtf16(named.text);
        }
    }
    return {};
}

// Collects the text: runs of white space become one space, and each block starts a line.
class TextCollector {
public:
    explicit TextCollector(qsizetype most) : most_(most) {}

    bool Full() const { return text_.size() >= most_; }

    void Add(QChar c) {
        if (c.isSpace()) {
            pendingSpace_ = !text_.isEmpty() && !text_.endsWith(u'\n');
            return;
        }
        if (pendingSpace_) {
            text_.append(u' ');
            pendingSpace_ = false;
        }
        text_.append(c);
    }
    void Add(const QString& text) {
        for (const QChar c : text) {
            Add(c);
        }
    }
    void BreakLine() {
        pendingSpace_ = false;
        if (!text_.isEmpty() && !text_.endsWith(u'\n')) {
            text_.append(u'\n');
        }
    }
    QString Take() {
        text_.truncate(most_);
        if (!text_.isEmpty() && text_.back().isHighSurrogate()) {
            text_.chop(1);
        }
        return text_.trimmed();
    }

private:
    const qsizetype most_;
    QString text_;
    bool pendingSpace_ = false;
};

}  // namespace

bool PageFitsBounds(QStringView html, const PageBounds& bounds) {
    std::vector<OpenElement> open;
    int elements = 0;
    qint64 cells = 0;
    qsizetype characters = 0;
    const qsizetype size = html.size();
    qsizetype at = 0;
    while (at < size) {
        const qsizetype tag = html.indexOf(u'<', at);
        characters += (tag < 0 ? size : tag) - at;
        if (characters > bounds.characters) {
            return false;
        }
        if (tag < 0) {
            break;
        }
        at = tag + 1;
        while (at < size && html[at].isSpace()) {
            ++at;
        }
        const bool declaration = at < size && html[at] == u'!';
        const bool closing = !declaration && at < size && html[at] == u'/';
        if (declaration || closing) {
            ++at;
        }
        const qsizetype nameStart = at;
        while (at < size && !EndsName(html, at)) {
            ++at;
        }
        const QStringView rawName = html.mid(nameStart, at - nameStart);
        // Quotes are not followed: a tag ends at its first '>', or where another tag starts,
        // so that whatever the parser reads as a tag this reader reads as one too.
        while (at < size && html[at] != u'>' && html[at] != u'<') {
            ++at;
        }
        if (at < size && html[at] == u'>') {
            ++at;
        }
        if (declaration || rawName.isEmpty()) {
            continue;
        }
        const bool unsure = IsUnsureName(rawName);
        const QString name = unsure ? QString() : rawName.toString().toLower();
        if (closing) {
            Close(open, name, unsure);
            continue;
        }
        ++elements;
        Open(open, name, unsure);
        if (unsure || name == u"td" || name == u"th") {
            cells += CellCost(open);
        }
        if (elements > bounds.elements || cells > bounds.tableCells ||
            open.size() > static_cast<size_t>(bounds.deepest)) {
            return false;
        }
    }
    return true;
}

QString PageText(QStringView html, qsizetype mostCharacters) {
    TextCollector text(mostCharacters);
    const qsizetype size = html.size();
    qsizetype at = 0;
    while (at < size && !text.Full()) {
        const QChar c = html[at];
        if (c == u'&') {
            qsizetype end = at + 1;
            const QString decoded = DecodeReference(html, at, &end);
            if (!decoded.isNull()) {
                text.Add(decoded);
                at = end;
                continue;
            }
            text.Add(c);
            ++at;
            continue;
        }
        if (c != u'<') {
            text.Add(c);
            ++at;
            continue;
        }
        if (html.mid(at, 4) == u"<!--") {
            const qsizetype end = html.indexOf(u"-->", at + 4);
            at = end < 0 ? size : end + 3;
            continue;
        }
        const bool closing = at + 1 < size && html[at + 1] == u'/';
        const qsizetype nameStart = at + (closing ? 2 : 1);
        const bool declaration =
            !closing && nameStart < size && (html[nameStart] == u'!' || html[nameStart] == u'?');
        if (!declaration && (nameStart >= size || !html[nameStart].isLetter())) {
            // A '<' that starts no tag is text.
            text.Add(c);
            ++at;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < size && html[nameEnd].isLetterOrNumber()) {
            ++nameEnd;
        }
        const QString name = html.mid(nameStart, nameEnd - nameStart).toString().toLower();
        const qsizetype tagEnd = html.indexOf(u'>', nameEnd);
        at = tagEnd < 0 ? size : tagEnd + 1;
        if (!closing && (name == u"script" || name == u"style" || name == u"title")) {
            // Their content is no text of the page: skip to their end tag.
            const QString endTag = QStringLiteral("</") + name;
            qsizetype end = at;
            while ((end = html.indexOf(endTag, end, Qt::CaseInsensitive)) >= 0 &&
                   end + endTag.size() < size && html[end + endTag.size()].isLetterOrNumber()) {
                end += endTag.size();
            }
            const qsizetype close = end < 0 ? -1 : html.indexOf(u'>', end);
            at = close < 0 ? size : close + 1;
            continue;
        }
        if (IsBlock(name)) {
            text.BreakLine();
        } else if (name == u"td" || name == u"th") {
            text.Add(QChar(u' '));
        }
    }
    return text.Take();
}

}  // namespace kelvarin::gui
