/*
 * Builds the texts that go back to a hosted page: script wraps a payload in a call of the page's
 * callback, and the other builders make the payloads. Those are JSON arrays with a head row first;
 * the table answers follow it with column names, a place for column descriptions, and rows. The
 * class keeps no state, and Qt's JSON writer does the quoting.
 */
#include "shell/WebAnswer.h"

#include "uikit/UiText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QString>

namespace etrade {

namespace {

std::string compactJson(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

// The first cell is the code, 0 for success, and the second its text, the same places that failure
// fills.
QJsonArray okHead() { return QJsonArray{0, QString(), 1, QString(), 0, QString()}; }

// Visible field 110 of function 5 starts with "5" and "F110" and has "1" in its seventh cell; a
// hidden one has "0" there. Numbers are written as texts.
QJsonArray columnDescription(std::int32_t funcId, const RecvField& field) {
    return QJsonArray{QString::number(funcId),
                      QStringLiteral("F%1").arg(field.m_dwFieldId),
                      uitext::fromUtf8(field.m_sFieldName),
                      QString::number(field.m_cFieldType),
                      QString(),
                      QStringLiteral("0"),
                      field.m_bvisible ? QStringLiteral("1") : QStringLiteral("0"),
                      QString()};
}

}  // namespace

std::optional<std::string> WebAnswer::script(const DSWebParam& call, const std::string& payload) {
    static const QRegularExpression identifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_$][A-Za-z0-9_$]*")));
    // The callback is put into the script unquoted, so it has to match from end to end: "onData"
    // passes, "a.b" and an empty name give no script.
    if (!identifier.match(uitext::fromUtf8(call.callBackFun)).hasMatch()) return std::nullopt;
    // Writing the arguments as one JSON array gets each of them quoted and escaped:
    // ["f1","10","0","x"] becomes "f1","10","0","x" once the outer brackets are cut off.
    const std::string args = compactJson(QJsonArray{uitext::fromUtf8(call.formId), uitext::fromUtf8(call.funcId),
                                                    QStringLiteral("0"), uitext::fromUtf8(payload)});
    // The array's brackets become the call's parentheses.
    return call.callBackFun + "(" + args.substr(1, args.size() - 2) + ")";
}

// Without a NUL, find returns npos and substr keeps the whole text.
std::string WebAnswer::formatstr(const std::string& text) { return text.substr(0, text.find('\0')); }

std::string WebAnswer::GetWebAnsAsString(const ParseRecv& answer, std::int32_t funcId) {
    // Spaces around the number are trimmed; an empty text reads as 0 and so counts as success.
    const std::int32_t errorNumber = QString::fromStdString(answer.psErrorNum).trimmed().toInt();
    const bool failed = errorNumber != 0;
    const QString errorText = failed ? uitext::fromUtf8(formatstr(answer.psErrorData)) : QString();
    // A failed answer drops its rows and columns, so the page gets a head with the error and empty
    // lists after it.
    const std::size_t rowCount = failed ? 0 : answer.sData.size();
    const std::size_t columnCount = failed ? 0 : answer.sFieldColstr.size();
    const bool hasRows = rowCount > 0;

    QJsonArray table;
    // Two rows without an error give "0", "", "2", "", ""; a failure has its text in the second
    // cell and "0" as row count.
    table.append(QJsonArray{QString::number(errorNumber), hasRows ? QString() : errorText, QString::number(rowCount),
                            QString(), hasRows ? errorText : QString()});
    QJsonArray ids;
    QJsonArray descriptions;
    for (std::size_t c = 0; c < columnCount; ++c) {
        ids.append(QStringLiteral("F%1").arg(answer.sFieldColstr[c].m_dwFieldId));
        descriptions.append(columnDescription(funcId, answer.sFieldColstr[c]));
    }
    table.append(ids);
    table.append(descriptions);
    for (std::size_t r = 0; r < rowCount; ++r) {
        const std::vector<std::string>& cells = answer.sData[r];
        QJsonArray row;
        // Rows follow the column list, not their own length: missing cells become empty texts and
        // surplus cells are left out.
        for (std::size_t c = 0; c < columnCount; ++c)
            row.append(c < cells.size() ? uitext::fromUtf8(cells[c]) : QString());
        table.append(row);
    }

    QString text = QString::fromUtf8(QJsonDocument(table).toJson(QJsonDocument::Indented));
    // The JSON writer escapes line breaks inside texts, so the raw ones removed here are only its
    // layout.
    text.remove(QLatin1Char('\n'));
    const QString br = QStringLiteral("<br>");
    // Pairs come before single characters, so an escaped CR LF becomes one "<br>" and not two.
    for (const char* lineBreak : {"\\r\\n", "\r\n", "\\r", "\r", "\\n", "\n"})
        text.replace(QLatin1String(lineBreak), br, Qt::CaseInsensitive);
    return text.toStdString();
}

std::string WebAnswer::failure(std::int32_t code, const std::string& info) {
    // The code stays a JSON number here, while GetWebAnsAsString writes its error number as text.
    return compactJson(QJsonArray{QJsonArray{code, uitext::fromUtf8(info), 1, QString(), 0, QString()}});
}

std::string WebAnswer::transferDone(const std::string& localPath, const std::string& remoteName) {
    // The empty list stands where a trade table has its column descriptions, so the values stay in
    // the fourth place.
    return compactJson(QJsonArray{okHead(), QJsonArray{QStringLiteral("LOCALFILE"), QStringLiteral("REMOTEFILE")},
                                  QJsonArray{}, QJsonArray{uitext::fromUtf8(localPath), uitext::fromUtf8(remoteName)}});
}

std::string WebAnswer::result(const std::string& value) {
    return compactJson(
        QJsonArray{okHead(), QJsonArray{QStringLiteral("RESULT")}, QJsonArray{}, QJsonArray{uitext::fromUtf8(value)}});
}

std::string WebAnswer::saved() {
    return compactJson(QJsonArray{okHead(), QJsonArray{QString()}, QJsonArray{}, QJsonArray{QString()}});
}

}  // namespace etrade
