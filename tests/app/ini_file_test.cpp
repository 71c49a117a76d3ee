// The ini reader and writer on their own: reading rules, in-place writing,
// section removal and the exact text written.
#include "app/ini_file.h"

#include <QTemporaryDir>
#include <QTest>

#include "app/window_state.h"

using quillon::IniFile;

class IniFileTest : public QObject {
  Q_OBJECT

 private slots:
  void ReadsValuesByTheReadingRules_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");  // "<missing>" when absent

    const QByteArray plain = "[Settings]\r\nEdit3_Text=/3010\r\n";
    QTest::newRow("plain") << plain << QByteArray("Settings") << QByteArray("Edit3_Text")
                           << QByteArray("/3010");
    QTest::newRow("section and key in another case")
        << plain << QByteArray("SETTINGS") << QByteArray("edit3_text") << QByteArray("/3010");
    QTest::newRow("blanks and control characters around line, key and value")
        << QByteArray("  \t[Settings]\x01\n \tKey \t=\t  v a l \x02 \n") << QByteArray("Settings")
        << QByteArray("Key") << QByteArray("v a l");
    QTest::newRow("double quotes stripped") << QByteArray("[S]\nK=\"abc\"\n") << QByteArray("S")
                                            << QByteArray("K") << QByteArray("abc");
    QTest::newRow("single quotes stripped")
        << QByteArray("[S]\nK='a b'\n") << QByteArray("S") << QByteArray("K") << QByteArray("a b");
    QTest::newRow("mixed quotes kept") << QByteArray("[S]\nK=\"abc'\n") << QByteArray("S")
                                       << QByteArray("K") << QByteArray("\"abc'");
    QTest::newRow("a lone quote kept")
        << QByteArray("[S]\nK=\"\n") << QByteArray("S") << QByteArray("K") << QByteArray("\"");
    QTest::newRow("empty quoted value")
        << QByteArray("[S]\nK=\"\"\n") << QByteArray("S") << QByteArray("K") << QByteArray("");
    QTest::newRow("split at the first equals sign")
        << QByteArray("[S]\nK=a=b\n") << QByteArray("S") << QByteArray("K") << QByteArray("a=b");
    QTest::newRow("lone CR line ends")
        << QByteArray("[S]\rA=1\rB=2\r") << QByteArray("S") << QByteArray("B") << QByteArray("2");
    QTest::newRow("comment is not a key") << QByteArray("[S]\n;K=1\n") << QByteArray("S")
                                          << QByteArray(";K") << QByteArray("<missing>");
    QTest::newRow("key of another section") << QByteArray("[A]\nK=1\n[B]\nX=2\n") << QByteArray("B")
                                            << QByteArray("K") << QByteArray("<missing>");
    QTest::newRow("first of two equal keys")
        << QByteArray("[S]\nK=1\nk=2\n") << QByteArray("S") << QByteArray("K") << QByteArray("1");
  }
  void ReadsValuesByTheReadingRules() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    const IniFile ini = IniFile::Parse(text.toStdString());
    const std::optional<std::string> value = ini.Read(section.toStdString(), key.toStdString());
    QCOMPARE(QByteArray::fromStdString(value.value_or("<missing>")), expected);
  }

  void WritingKeepsEverythingElseInPlace() {
    IniFile ini = IniFile::Parse(
        "; written by hand\r\n"
        "[Other]\r\n"
        "Colour = blue\r\n"
        "[settings]\r\n"
        "; keep me\r\n"
        "EDIT1_TEXT=old\r\n"
        "Quoted=\"q\"\r\n"
        "a line without equals\r\n");
    ini.WriteString("Settings", "Edit1_Text", "new");
    ini.WriteString("Settings", "Form1_Width", "407");
    ini.WriteString("Fresh", "Count", "1");
    QCOMPARE(QByteArray::fromStdString(ini.Text()), QByteArray("; written by hand\r\n"
                                                               "\r\n"
                                                               "[Other]\r\n"
                                                               "Colour=blue\r\n"
                                                               "\r\n"
                                                               "[settings]\r\n"
                                                               "; keep me\r\n"
                                                               "EDIT1_TEXT=new\r\n"
                                                               "Quoted=\"q\"\r\n"
                                                               "a line without equals\r\n"
                                                               "Form1_Width=407\r\n"
                                                               "\r\n"
                                                               "[Fresh]\r\n"
                                                               "Count=1\r\n"));
  }

  void EraseSectionTakesItsContinuations() {
    IniFile ini = IniFile::Parse(
        "[Settings]\nA=1\n"
        "[Settings.Memo1_Lines]\nCount=1\n"
        "[settings.memo1_lines.old]\nX=1\n"
        "[Settings.Memo1_Lines\\sub]\nX=1\n"
        "[Settings.Memo1_LinesMore]\nX=1\n"
        "[Settings.MemoFileNames_Lines]\nCount=1\n");
    ini.EraseSection("Settings.Memo1_Lines");
    QVERIFY(ini.HasSection("Settings"));
    QVERIFY(!ini.HasSection("Settings.Memo1_Lines"));
    QVERIFY(!ini.HasSection("Settings.Memo1_Lines.old"));
    QVERIFY(!ini.HasSection("Settings.Memo1_Lines\\sub"));
    QVERIFY(ini.HasSection("Settings.Memo1_LinesMore"));
    QVERIFY(ini.HasSection("Settings.MemoFileNames_Lines"));
  }

  void LoadAndSave() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("state.ini").toStdString();
    QVERIFY(!IniFile::Load(path).HasSection("Settings"));  // no file yet

    IniFile ini;
    ini.WriteString("Settings", "Edit1_Text", "\xC3\xA9t\xC3\xA9");  // UTF-8 stays as it is
    ini.Save(path);
    QCOMPARE(IniFile::Load(path).Read("Settings", "Edit1_Text").value_or(""),
             std::string("\xC3\xA9t\xC3\xA9"));

    QVERIFY(QDir(dir.path()).mkdir("folder.ini"));
    const std::string folder = dir.filePath("folder.ini").toStdString();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, IniFile::Load(folder));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             ini.Save(dir.filePath("missing/state.ini").toStdString()));
  }

  void IniPathReplacesTheExtension_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/opt/q/quillon"
                                  << "/opt/q/quillon.ini";
    QTest::newRow("extension") << "/opt/q/quillon.bin"
                               << "/opt/q/quillon.ini";
    QTest::newRow("dot in the folder only") << "/opt/q.d/quillon"
                                            << "/opt/q.d/quillon.ini";
  }
  void IniPathReplacesTheExtension() {
    QFETCH(QString, executable);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(quillon::IniPathForExecutable(executable.toStdString())),
             expected);
  }
};

QTEST_GUILESS_MAIN(IniFileTest)
#include "ini_file_test.moc"
