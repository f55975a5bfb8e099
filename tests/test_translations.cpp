// The translations: English texts with a count keep their exact wording, the user's language is
// picked from the system (LANGUAGE first, even under the C locale), German replaces the texts,
// and the translation files are complete and up to date with the sources.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include "app/translations.h"
#include "model/progress.h"
#include "screens/due_format.h"
#include "screens/export_flow.h"
#include "screens/screen_text.h"
#include "screens/tasks_screen.h"
#include "sync/supabase/supabase_error.h"
#include "tree/recurrence.h"
#include "tree/snapshots.h"
#include "tree/tree_history.h"

using namespace twiglore;

namespace {

// The path points into the source tree, so the file checks below read the translation files
// themselves and not what a build made of them.
const QString kTranslations = QStringLiteral(TWIGLORE_SOURCE_DIR "/translations");

/// Installs the translations for `languages` for the length of one check.
class Language
{
public:
    // The list of translators must be taken before installTranslations runs, because the
    // destructor tells new from old by it. The initializer list keeps that order.
    explicit Language(const QStringList &languages)
        : m_before(QCoreApplication::instance()->findChildren<QTranslator *>())
    {
        installTranslations(QCoreApplication::instance(), languages);
    }
    // Leaving the scope takes away only the translators that came with this object. The English
    // plural forms installed for the whole program are in m_before and stay, so later checks read
    // English again, also when a failed QCOMPARE returns early.
    ~Language()
    {
        // This finds translators through their parent, so it relies on installTranslations making
        // the application the parent of what it installs. findChildren returns a list of its own,
        // so deleting a child inside the loop does not disturb the iteration.
        for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            if (!m_before.contains(translator)) {
                QCoreApplication::removeTranslator(translator);
                delete translator;
            }
        }
    }
    // A copy would carry the same m_before, and whichever object went first would take the
    // language away while the other was still in scope.
    Language(const Language &) = delete;
    Language &operator=(const Language &) = delete;

private:
    // Pointers to the translators that were there before. They are only compared, never deleted
    // here.
    QList<QTranslator *> m_before;
};

/// One message of a .ts file.
struct Message
{
    // The <name> of the enclosing context. Together with the source it makes the key used by
    // keysOf.
    QString context;
    QString source;
    QString state; // the translation's type attribute: "", "unfinished", "vanished", "obsolete"
    // Stays empty when the translation holds nothing but white space, which filesAreComplete
    // reports as a missing text.
    QStringList forms;
};

QList<Message> readTs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QList<Message> messages;
    QString context;
    while (!xml.atEnd()) {
        // Only start tags matter. readElementText below moves the reader to the matching end tag,
        // which this line then skips.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            // Kept until the next <name>, because the messages that follow do not repeat their
            // context.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // The entry is added at the start tag with its context alone, and the branches below
            // fill in the rest through last(). That call needs a non-empty list, which holds
            // because source and translation are children of a message.
            messages.append({context, {}, {}, {}});
        } else if (xml.name() == QLatin1String("source")) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attributes must be read before readElementText, which moves the reader off the
            // start tag. A finished translation has no type attribute, so its state is the empty
            // string.
            messages.last().state = xml.attributes().value(QLatin1String("type")).toString();
            if (messages.last().forms.isEmpty()) {
                // Numerus messages hold their forms in <numerusform> children, read below.
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!text.trimmed().isEmpty())
                    messages.last().forms << text;
            }
        } else if (xml.name() == QLatin1String("numerusform")) {
            messages.last().forms << xml.readElementText();
        }
    }
    // A syntax error also ends the loop, as atEnd() is then true. The messages read up to that
    // point are still returned, with a warning naming the file and the error.
    if (xml.hasError())
        qWarning() << path << xml.errorString();
    return messages;
}

// Reduces messages to which texts exist, for example "MainScreen | Pasted %n node(s).". Order,
// translation and state are left out, and two messages with the same context and source become one
// key.
QSet<QString> keysOf(const QList<Message> &messages)
{
    QSet<QString> keys;
    for (const Message &message : messages)
        keys.insert(message.context + QLatin1String(" | ") + message.source);
    return keys;
}

} // namespace

// Qt Test runs each _data slot first and then the test of the same name once per row. No language
// is kept between tests: a check that needs German holds a Language object for its own scope, and
// everything else reads English.
class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void englishKeepsItsWording_data();
    void englishKeepsItsWording();
    void languageIsPicked_data();
    void languageIsPicked();
    void germanTexts_data();
    void germanTexts();
    void languageVariableCountsUnderTheCLocale();
    void germanBucketsKeepTheirKeys();
    void filesAreComplete_data();
    void filesAreComplete();
    void filesMatchTheSources_data();
    void filesMatchTheSources();
};

// The texts are produced here, while the rows are being made, and not in the test function. The
// English plural forms must therefore be installed before this slot runs.
void TestTranslations::englishKeepsItsWording_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one node") << importedMessage(1) << "Imported 1 node.";
    QTest::newRow("no nodes") << importedMessage(0) << "Imported 0 nodes.";
    QTest::newRow("many nodes") << importedMessage(12) << "Imported 12 nodes.";
    // The title holds a placeholder of its own. If the count or the title were filled in by a
    // later arg() call over the finished text, the %1 inside the title would be replaced, so the
    // title has to come out unchanged.
    QTest::newRow("one node under") << importedUnderMessage(1, QStringLiteral("A %1 B"))
                                    << "Imported 1 node under \"A %1 B\".";
    QTest::newRow("nodes under") << importedUnderMessage(3, QStringLiteral("Work")) << "Imported 3 nodes under \"Work\".";
    QTest::newRow("one match") << screentext::matchCount(1) << "1 match";
    QTest::newRow("matches") << screentext::matchCount(2) << "2 matches";
    // With no translator installed, Qt fills in only the number and would give "Pasted 1
    // node(s).". The expected text therefore shows that the plural forms are in use.
    QTest::newRow("pasted one")
        << QCoreApplication::translate("MainScreen", "Pasted %n node(s).", nullptr, 1) << "Pasted 1 node.";
    QTest::newRow("re-staged one")
        << QCoreApplication::translate("CloudSyncPanel", "Re-staged %n row(s) for push.", nullptr, 1)
        << "Re-staged 1 rows for push.";
    // A plain percent sign and a %1 in the same title must both come through as typed.
    QTest::newRow("undo step") << TreeHistory::stepText(QStringLiteral("move"), QStringLiteral("50% %1"))
                               << "move of \"50% %1\"";
    // Large counts get a thousands separator, a comma in English. The German row for the same
    // numbers expects a dot.
    QTest::newRow("progress") << progressText(LongWork::Import, 45000, 100000) << "Importing 45,000 of 100,000 nodes…";
}

// Every test program runs with the English plural forms installed (tests/english_texts.cpp).
void TestTranslations::englishKeepsItsWording()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// Each list is in order of preference. The count 2 is used throughout, so the expected text also
// depends on the plural form of the chosen language.
void TestTranslations::languageIsPicked_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("expected");
    const QString german = QStringLiteral("2 Knoten importiert.");
    const QString english = QStringLiteral("Imported 2 nodes.");
    QTest::newRow("de") << QStringList{"de"} << german;
    QTest::newRow("de-AT falls back to de") << QStringList{"de-AT"} << german;
    QTest::newRow("fr has none, de next") << QStringList{"fr-FR", "de-DE"} << german;
    QTest::newRow("fr only: English") << QStringList{"fr"} << english;
    // English has to count as a match although its texts are already in the code. A search that
    // only looked for the first full translation would pass over en-GB and show German to someone
    // who prefers English.
    QTest::newRow("English first wins") << QStringList{"en-GB", "de"} << english;
    QTest::newRow("C: English") << QStringList{"C"} << english;
    QTest::newRow("none: English") << QStringList{} << english;
}

// The inner block matters: its end destroys the Language object, and only then can the last
// comparison see whether English is back.
void TestTranslations::languageIsPicked()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, expected);
    {
        Language installed(languages);
        QCOMPARE(importedMessage(2), expected);
    }
    // Leaving the language restores English.
    QCOMPARE(importedMessage(2), QStringLiteral("Imported 2 nodes."));
}

// The "text" column holds a key, not a text. germanTexts turns it into a call through its chain of
// comparisons, so a new row needs a branch there; without one the actual text stays empty and the
// comparison fails.
void TestTranslations::germanTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Built while German is installed: the rows are made in the test function's scope below.
    QTest::newRow("sort mode") << "sortMode"
                               << "Älteste zuerst";
    // The due time is midnight, and the expected label shows the day alone, without a time.
    QTest::newRow("due day") << "dueDay"
                             << "5. Mär 2026";
    QTest::newRow("plural, one") << "restagedOne"
                                 << "1 Zeile zum Hochladen vorgemerkt.";
    QTest::newRow("plural, many") << "restagedMany"
                                  << "3 Zeilen zum Hochladen vorgemerkt.";
    // The step name "move" is translated and the quotation marks become German ones, while the
    // title Plan stays as it is.
    QTest::newRow("undo label") << "undoStep"
                                << "Verschieben von „Plan“";
    QTest::newRow("progress, German digits") << "progress"
                                             << "Importiere 45.000 von 100.000 Knoten…";
    // Texts from qsTr() have the name of their QML file as context, so germanTexts asks for this
    // one under "SettingsScreen". Renaming the QML file changes the context and with it this
    // lookup.
    QTest::newRow("QML: settings title") << "qmlSettings"
                                         << "Einstellungen";
    QTest::newRow("QML: dialog button") << "qmlCancel"
                                        << "Abbrechen";
    QTest::newRow("start-up error") << "startup"
                                    << "Twiglore konnte seine Datenbank nicht öffnen.";
    // This text comes from Qt's own translation files, which are installed separately. germanTexts
    // skips the row when they are absent.
    QTest::newRow("Qt's own texts") << "qt"
                                    << "Abbrechen";
    QTest::newRow("server: wrong password") << "serverCredentials"
                                            << "E-Mail-Adresse oder Passwort ist falsch.";
    // This reply has no "code" field, only "error" and "error_description". It must still lead to
    // the same German text as the row above.
    QTest::newRow("server: wrong password, no code") << "serverCredentialsText"
                                                     << "E-Mail-Adresse oder Passwort ist falsch.";
    QTest::newRow("server: account exists") << "serverExists"
                                            << "Für diese E-Mail-Adresse gibt es schon ein Konto.";
    // Here the reply names its code in "error_code" instead of "code", so both spellings have to
    // be understood.
    QTest::newRow("server: weak password") << "serverWeak"
                                           << "Das Passwort ist zu schwach: Wählen Sie ein längeres.";
    QTest::newRow("server: rate limit") << "serverRate"
                                        << "Zu viele Versuche. Warten Sie ein paar Minuten und versuchen Sie es dann erneut.";
    // The code email_not_confirmed has no text of its own here, so the server's message is shown
    // unchanged, even under German.
    QTest::newRow("server: other text stays") << "serverOther"
                                              << "Email not confirmed";
    // The rule is weekly with interval 2 on MO and FR, which gives "Alle 2 Wochen" followed by the
    // two day names in the order of the rule.
    QTest::newRow("repeat rule") << "repeat"
                                 << "Alle 2 Wochen am Montag, Freitag";
}

void TestTranslations::germanTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Must come before the chain, since each text is translated at the moment it is built. Asking
    // for de-DE also takes the way from a regional name to the plain German file.
    Language installed({QStringLiteral("de-DE")});
    QString actual;
    if (text == QLatin1String("sortMode"))
        actual = sortModeLabel(SortMode::oldestFirst);
    else if (text == QLatin1String("dueDay"))
        actual = duefmt::formatDueLabel(DateTime::fromQDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0))));
    else if (text == QLatin1String("restagedOne"))
        actual = QCoreApplication::translate("CloudSyncPanel", "Re-staged %n row(s) for push.", nullptr, 1);
    else if (text == QLatin1String("restagedMany"))
        actual = QCoreApplication::translate("CloudSyncPanel", "Re-staged %n row(s) for push.", nullptr, 3);
    else if (text == QLatin1String("undoStep"))
        actual = TreeHistory::stepText(QStringLiteral("move"), QStringLiteral("Plan"));
    else if (text == QLatin1String("progress"))
        actual = progressText(LongWork::Import, 45000, 100000);
    else if (text == QLatin1String("qmlSettings"))
        actual = QCoreApplication::translate("SettingsScreen", "Settings");
    else if (text == QLatin1String("qmlCancel"))
        actual = QCoreApplication::translate("ConfirmDialog", "Cancel");
    else if (text == QLatin1String("startup"))
        actual = QCoreApplication::translate("Startup", "Twiglore could not open its database.");
    else if (text == QLatin1String("qt"))
        actual = QCoreApplication::translate("QPlatformTheme", "Cancel");
    else if (text == QLatin1String("serverCredentials"))
        actual = supabase::serverMessage(400, R"({"code":"invalid_credentials","message":"Invalid login credentials"})");
    else if (text == QLatin1String("serverCredentialsText"))
        actual = supabase::serverMessage(400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})");
    else if (text == QLatin1String("serverExists"))
        actual = supabase::serverMessage(422, R"({"code":"user_already_exists","msg":"User already registered"})");
    else if (text == QLatin1String("serverWeak"))
        actual = supabase::serverMessage(422, R"({"error_code":"weak_password","msg":"Password should be at least 6 characters."})");
    else if (text == QLatin1String("serverRate"))
        actual = supabase::serverMessage(429, R"({"code":"over_request_rate_limit","message":"Request rate limit reached"})");
    else if (text == QLatin1String("serverOther"))
        actual = supabase::serverMessage(400, R"({"code":"email_not_confirmed","msg":"Email not confirmed"})");
    else if (text == QLatin1String("repeat"))
        actual = recurrence::describe(QStringLiteral("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR"), QDate(2027, 3, 1));
    // Getting the source text back means that no translator knew it. Any other wrong text is not
    // skipped and fails in the comparison below.
    if (text == QLatin1String("qt") && actual == QLatin1String("Cancel"))
        QSKIP("Qt's German texts are not installed (qt6-translations-l10n)");
    QCOMPARE(actual, expected);
}

void TestTranslations::germanBucketsKeepTheirKeys()
{
    // The tasks page colours a bucket's header and due labels by the line's bucket key: under
    // German the titles change, the keys must not.
    Language installed({QStringLiteral("de-DE")});
    // The time is fixed and passed to build(), so the buckets do not depend on the day the test
    // runs. The offsets -1, 0 and 3 give due dates of 17, 18 and 21 March, one each for overdue,
    // today and later.
    const QDateTime now(QDate(2026, 3, 18), QTime(12, 0));
    QList<NodePtr> tasks;
    for (const int days : {-1, 0, 3}) {
        auto node = TreeNode::create(QStringLiteral("t%1").arg(days));
        // Gives the ids 9, 10 and 13, so the three nodes stay distinct.
        node->id = 10 + days;
        node->isTask = true;
        node->dueDate = DateTime::localMidnight(now.date().addDays(days));
        tasks.append(node);
    }
    const QList<TaskLine> lines = TasksScreen::linesOf(taskbuckets::build(tasks, {{}, {}, {}}, now));
    QStringList headers;
    QStringList keys;
    for (const TaskLine &line : lines) {
        // Titles are taken from the header lines only, keys from all lines, because the due labels
        // are coloured by the key as well.
        if (line.kind == TaskLine::Kind::Bucket)
            headers << line.text;
        keys << line.bucket;
    }
    QCOMPARE(headers, (QStringList{QStringLiteral("ÜBERFÄLLIG"), QStringLiteral("HEUTE"), QStringLiteral("SPÄTER")}));
    // Nine keys for three tasks: each bucket gives three lines, one of them its header, and all
    // three carry the same untranslated key.
    QCOMPARE(keys, (QStringList{QStringLiteral("overdue"), QStringLiteral("overdue"), QStringLiteral("overdue"), QStringLiteral("today"), QStringLiteral("today"), QStringLiteral("today"), QStringLiteral("future"), QStringLiteral("future"), QStringLiteral("future")}));
}

void TestTranslations::languageVariableCountsUnderTheCLocale()
{
    // qgetenv gives a null array for a variable that is not set. The restore below uses this to
    // tell "not set" from "set but empty".
    const QByteArray saved = qgetenv("LANGUAGE");
    // LANGUAGE is a list separated by colons, in order of preference. The C in the middle names no
    // language and has to be dropped, leaving de_CH and fr.
    qputenv("LANGUAGE", "de_CH:C:fr");
    // The list is read while the changed variable is in place; nothing after this line needs it.
    const QStringList languages = systemLanguages();
    {
        // The tests run under LC_ALL=C.UTF-8, where Qt itself does not look at LANGUAGE.
        Language installed(languages);
        QCOMPARE(importedMessage(2), QStringLiteral("2 Knoten importiert."));
    }
    if (saved.isNull())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", saved);
    // Compared after the variable has been put back, so a failure here does not leave the changed
    // value to later tests. Only the first two entries are checked, since the system may add
    // further ones.
    QCOMPARE(languages.mid(0, 2), (QStringList{"de_CH", "fr"}));
}

// The lower bounds are far apart because the English file holds only texts with a count, while the
// German one holds every text.
void TestTranslations::filesAreComplete_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("atLeast");
    QTest::newRow("German") << "twiglore_de.ts" << 400;
    QTest::newRow("English plural forms") << "twiglore_en.ts" << 5;
}

// Every text has its translation (numerus texts every form), and none is left from removed code.
void TestTranslations::filesAreComplete()
{
    QFETCH(QString, file);
    QFETCH(int, atLeast);
    const QList<Message> messages = readTs(kTranslations + u'/' + file);
    // Without this floor, a file that could not be opened would give an empty list, the loop below
    // would find nothing to report, and the test would pass.
    QVERIFY2(messages.size() >= atLeast, qPrintable(QString::number(messages.size())));
    QStringList open;
    for (const Message &message : messages) {
        const bool empty = message.forms.isEmpty()
            || std::any_of(message.forms.begin(), message.forms.end(), [](const QString &form) { return form.isEmpty(); });
        // Any type attribute counts as open, whether the text still waits for its translation or
        // has left the code. All such messages are collected first, so one run reports the
        // complete list.
        if (!message.state.isEmpty() || empty)
            open << message.context + QStringLiteral(" | ") + message.source + QStringLiteral(" (") + message.state + u')';
    }
    QVERIFY2(open.isEmpty(), qPrintable(open.join(u'\n')));
}

// With -pluralonly lupdate takes up only texts with a count. Without it, each plain text in the
// sources would be added to the English copy as unfinished and reported as missing.
void TestTranslations::filesMatchTheSources_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("German") << "twiglore_de.ts" << QStringList();
    QTest::newRow("English plural forms") << "twiglore_en.ts" << QStringList{QStringLiteral("-pluralonly")};
}

// lupdate over today's sources into a copy of the file finds nothing new and nothing gone: every
// text the code shows is in the file, and the file holds no other.
void TestTranslations::filesMatchTheSources()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(file);
    // lupdate rewrites the file it is given, so it works on a copy and the source tree stays as it
    // was.
    QVERIFY(QFile::copy(kTranslations + u'/' + file, copy));
    // QFile::copy takes over the permissions too. From a read-only source tree the copy would be
    // read-only, and lupdate could not write to it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    const QString src = QStringLiteral(TWIGLORE_SOURCE_DIR "/src/");
    QProcess lupdate;
    // Both output streams are merged so that the single readAll below has everything for the
    // failure message.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // Only the folders core, qml and app are scanned, and only the four extensions listed. A text
    // shown from anywhere else would count as gone from the code. Leaving out the locations keeps
    // line numbers out of the copy.
    lupdate.start(QStringLiteral(TWIGLORE_LUPDATE),
                  options + QStringList{QStringLiteral("-extensions"), QStringLiteral("cpp,h,qml,js"), QStringLiteral("-locations"), QStringLiteral("none"), src + QStringLiteral("core"), src + QStringLiteral("qml"), src + QStringLiteral("app"), QStringLiteral("-ts"), copy});
    // Up to five minutes instead of Qt's default of 30 seconds, as a full scan may be slow. The
    // result is also false when the program could not be started.
    QVERIFY(lupdate.waitForFinished(300000));
    const QString output = QString::fromLocal8Bit(lupdate.readAll());
    // An exit code means something only after a normal exit, so a crash is checked for separately.
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, qPrintable(output));

    const QList<Message> updated = readTs(copy);
    QStringList problems;
    for (const Message &message : updated) {
        // lupdate adds a new text as unfinished and marks one it no longer finds as vanished or
        // obsolete, which leads to the two kinds of message here.
        if (message.state == QLatin1String("unfinished"))
            problems << QStringLiteral("not in the file: ") + message.context + QStringLiteral(" | ") + message.source;
        else if (!message.state.isEmpty())
            problems << QStringLiteral("no longer in the code: ") + message.context + QStringLiteral(" | ") + message.source;
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // The states above can speak only for messages that are in the updated copy. Comparing the
    // keys also notices a message that was dropped from it altogether.
    QCOMPARE(keysOf(updated), keysOf(readTs(kTranslations + u'/' + file)));
}

// Creates a QCoreApplication, which the Language class needs for installing translators, and works
// without a display.
QTEST_GUILESS_MAIN(TestTranslations)
#include "test_translations.moc"
