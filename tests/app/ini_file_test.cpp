// The ini reader and writer on their own: reading rules, in-place writing,
// section removal and the exact text written.
#include "app/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/window_state.h"

using quillon::IniFile;

namespace {

// Lets VmHWM start again from the memory in use now.
bool ResetPeakMemory() {
  // False when the file cannot be opened or the write is refused. The long-list test then skips
  // its memory check instead of judging an older peak.
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A field of /proc/self/status in kB, or -1.
int64_t ResidentKilobytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // The colon is part of the prefix, so a field whose name merely begins with the wanted one
    // does not match.
    if (line.startsWith(QByteArray(field) + ":")) {
      // For "VmRSS:" followed by blanks and "1234 kB", mid(6) drops the name and colon, trimmed()
      // the blanks, and the first word gives 1234.
      return line.mid(static_cast<qsizetype>(std::strlen(field)) + 1)
          .trimmed()
          .split(' ')
          .first()
          .toLongLong();
    }
  }
  return -1;
}

}  // namespace

// Climbs from text to disk: Parse, Read, WriteString and Text work on strings, Load and Save on
// files in temporary folders, and WindowStateStore and IniPathForExecutable come last. A slot
// ending in _data feeds the rows of the test with the same name, which fetches them by column name
// and type, so a renamed column must change in both.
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
    // Trimming happens around the header line, the key and the value separately, while the blanks
    // inside "v a l" must survive.
    QTest::newRow("blanks and control characters around line, key and value")
        << QByteArray("  \t[Settings]\x01\n \tKey \t=\t  v a l \x02 \n") << QByteArray("Settings")
        << QByteArray("Key") << QByteArray("v a l");
    QTest::newRow("double quotes stripped") << QByteArray("[S]\nK=\"abc\"\n") << QByteArray("S")
                                            << QByteArray("K") << QByteArray("abc");
    QTest::newRow("single quotes stripped")
        << QByteArray("[S]\nK='a b'\n") << QByteArray("S") << QByteArray("K") << QByteArray("a b");
    // Quotes go just as a matching pair; a double quote at one end and a single one at the other
    // are part of the value.
    QTest::newRow("mixed quotes kept") << QByteArray("[S]\nK=\"abc'\n") << QByteArray("S")
                                       << QByteArray("K") << QByteArray("\"abc'");
    // The first and the last character are the same quote here, so a check of both ends without a
    // look at the length would strip it.
    QTest::newRow("a lone quote kept")
        << QByteArray("[S]\nK=\"\n") << QByteArray("S") << QByteArray("K") << QByteArray("\"");
    QTest::newRow("empty quoted value")
        << QByteArray("[S]\nK=\"\"\n") << QByteArray("S") << QByteArray("K") << QByteArray("");
    // The key ends at the first equals sign, so later ones need no escaping in a value.
    QTest::newRow("split at the first equals sign")
        << QByteArray("[S]\nK=a=b\n") << QByteArray("S") << QByteArray("K") << QByteArray("a=b");
    QTest::newRow("lone CR line ends")
        << QByteArray("[S]\rA=1\rB=2\r") << QByteArray("S") << QByteArray("B") << QByteArray("2");
    // Asks for ";K" itself, the name the line would have if it were taken as a key.
    QTest::newRow("comment is not a key") << QByteArray("[S]\n;K=1\n") << QByteArray("S")
                                          << QByteArray(";K") << QByteArray("<missing>");
    QTest::newRow("key of another section") << QByteArray("[A]\nK=1\n[B]\nX=2\n") << QByteArray("B")
                                            << QByteArray("K") << QByteArray("<missing>");
    // The keys differ in case, so this row also needs them to count as equal; the later value 2
    // must not win.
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
    // Read returns no value for an absent key, and the marker keeps that apart from a key that is
    // present but empty, as in the "empty quoted value" row.
    QCOMPARE(QByteArray::fromStdString(value.value_or("<missing>")), expected);
  }

  void WritingKeepsEverythingElseInPlace() {
    // The input has no blank lines between sections and has blanks around one equals sign. Writing
    // evens out both, so the expected text shows what counts as layout and what counts as content.
    IniFile ini = IniFile::Parse(
        "; written by hand\r\n"
        "[Other]\r\n"
        "Colour = blue\r\n"
        "[settings]\r\n"
        "; keep me\r\n"
        "EDIT1_TEXT=old\r\n"
        "Quoted=\"q\"\r\n"
        "a line without equals\r\n");
    // Matches the section "settings" and the key "EDIT1_TEXT" without regard to case, and replaces
    // the value while the file's own spelling stays.
    ini.WriteString("Settings", "Edit1_Text", "new");
    // A new key goes to the end of its section, here behind the line without an equals sign, which
    // is kept too.
    ini.WriteString("Settings", "Form1_Width", "407");
    // An unknown section is created at the end of the text.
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

  // A foreign section whose header appears twice comes back as it stood, not
  // merged; a key is read and replaced where it first stands in them, as when
  // they were read as one section, and a new key goes to the first.
  void RepeatedSectionStaysWhereItStands() {
    const QByteArray text(
        "[Tool]\r\n"
        "a=1\r\n"
        "\r\n"
        "[Other]\r\n"
        "x=2\r\n"
        "\r\n"
        "[tool]\r\n"
        "a=3\r\n"
        "b=4\r\n");
    IniFile ini = IniFile::Parse(text.toStdString());
    // The input is already in the layout that Text produces, so parsing and writing it must give
    // back the same bytes.
    QCOMPARE(QByteArray::fromStdString(ini.Text()), text);
    QCOMPARE(ini.ReadString("Tool", "a", ""), std::string("1"));
    QCOMPARE(ini.ReadString("Tool", "b", ""), std::string("4"));
    // Key a stands in both sections, so the first one changes from 1 to 5 and the second keeps 3.
    // Key b stands just in the second and is replaced there. Key c stands in neither and is added
    // to the first.
    ini.WriteString("TOOL", "a", "5");
    ini.WriteString("Tool", "b", "6");
    ini.WriteString("Tool", "c", "7");
    QVERIFY(QByteArray::fromStdString(ini.Text()).startsWith("[Tool]\r\na=5\r\nc=7\r\n"));
    QVERIFY(QByteArray::fromStdString(ini.Text()).endsWith("[tool]\r\na=3\r\nb=6\r\n"));
    // Erasing takes both occurrences, wherever they stand, and leaves no blank line behind.
    ini.EraseSection("Tool");
    QCOMPARE(QByteArray::fromStdString(ini.Text()), QByteArray("[Other]\r\nx=2\r\n"));
  }

  void EraseSectionTakesItsContinuations() {
    // The names differ in what follows "Settings.Memo1_Lines". A dot or a backslash starts a
    // continuation, which goes with the section, also in another case. "More" merely lengthens the
    // word and names a section of its own, which must stay.
    IniFile ini = IniFile::Parse(
        "[Settings]\nA=1\n"
        "[Settings.Memo1_Lines]\nCount=1\n"
        "[settings.memo1_lines.old]\nX=1\n"
        "[Settings.Memo1_Lines\\sub]\nX=1\n"
        "[Settings.Memo1_LinesMore]\nX=1\n"
        "[Settings.MemoFileNames_Lines]\nCount=1\n");
    ini.EraseSection("Settings.Memo1_Lines");
    // The parent section stays: erasing works downwards from the given name, not upwards.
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
    // A file that does not exist loads as an empty ini without an exception, which is the state of
    // a first start.
    QVERIFY(!IniFile::Load(path).HasSection("Settings"));  // no file yet

    IniFile ini;
    ini.WriteString("Settings", "Edit1_Text", "\xC3\xA9t\xC3\xA9");  // UTF-8 stays as it is
    ini.Save(path);
    QCOMPARE(IniFile::Load(path).Read("Settings", "Edit1_Text").value_or(""),
             std::string("\xC3\xA9t\xC3\xA9"));

    // A folder of that name exists but cannot be read as a file. Load must throw here, so that it
    // differs from the case of no file at all.
    QVERIFY(QDir(dir.path()).mkdir("folder.ini"));
    const std::string folder = dir.filePath("folder.ini").toStdString();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, IniFile::Load(folder));
    // Save does not create the missing parent folder; it reports the failure by throwing.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             ini.Save(dir.filePath("missing/state.ini").toStdString()));
  }

  // Every value comes back exactly as written; one that the reading rules
  // would change is written in a form they read back unchanged, and a plain
  // value is written as it is, so that older files and the layout stay alike.
  void WrittenValuesReadBackExactly_data() {
    // A value gets an outer pair of double quotes when reading it bare would change it, by
    // trimming its ends or by stripping a matching pair of quotes. Values that survive reading as
    // they are stay bare.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("line");  // as written to the file
    QTest::newRow("plain") << QByteArray(".com/") << QByteArray("K=.com/");
    QTest::newRow("empty") << QByteArray("") << QByteArray("K=");
    QTest::newRow("leading blank") << QByteArray(" .com/") << QByteArray("K=\" .com/\"");
    QTest::newRow("trailing blank") << QByteArray(".com/ ") << QByteArray("K=\".com/ \"");
    QTest::newRow("blanks only") << QByteArray("   ") << QByteArray("K=\"   \"");
    QTest::newRow("tabs") << QByteArray("\ttab\t") << QByteArray("K=\"\ttab\t\"");
    QTest::newRow("control character") << QByteArray("\x01x") << QByteArray("K=\"\x01x\"");
    // Bare, this value would lose its own quotes on reading. With a second pair around it, the
    // reader strips the outer pair and the inner one remains.
    QTest::newRow("double quotes around")
        << QByteArray("\"quoted\"") << QByteArray("K=\"\"quoted\"\"");
    QTest::newRow("single quotes around") << QByteArray("'single'") << QByteArray("K=\"'single'\"");
    // Two quotes alone would be read as an empty value, so four are written.
    QTest::newRow("just two quotes") << QByteArray("\"\"") << QByteArray("K=\"\"\"\"");
    QTest::newRow("quotes and blanks") << QByteArray(" \"a\" ") << QByteArray("K=\" \"a\" \"");
    // A single quote is never a pair, so it reads back unchanged and needs no protection.
    QTest::newRow("a lone quote") << QByteArray("\"") << QByteArray("K=\"");
    QTest::newRow("quote at one end") << QByteArray("\"abc") << QByteArray("K=\"abc");
    QTest::newRow("mixed quotes") << QByteArray("'abc\"") << QByteArray("K='abc\"");
    QTest::newRow("quotes inside") << QByteArray("a \"b\" c") << QByteArray("K=a \"b\" c");
    // The line splits at its first equals sign, the one after K, so the value may begin with
    // another.
    QTest::newRow("equals signs") << QByteArray("=a=b=") << QByteArray("K==a=b=");
    // Behind "K=" the bracket is not at the start of the line, so it cannot open a section; the
    // semicolon in the next row is harmless for the same reason.
    QTest::newRow("looks like a section") << QByteArray("[x]") << QByteArray("K=[x]");
    QTest::newRow("looks like a comment") << QByteArray(";x") << QByteArray("K=;x");
    QTest::newRow("non-ASCII") << QByteArray(" \xC3\xA9t\xC3\xA9 ")
                               << QByteArray("K=\" \xC3\xA9t\xC3\xA9 \"");
  }
  void WrittenValuesReadBackExactly() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, line);
    IniFile ini;
    ini.WriteString("S", "K", value.toStdString());
    const std::string text = ini.Text();
    QCOMPARE(QByteArray::fromStdString(text), "[S]\r\n" + line + "\r\n");
    // Compares optionals, so a key that went missing fails even in the row whose value is empty.
    QCOMPARE(IniFile::Parse(text).Read("S", "K"), std::optional(value.toStdString()));

    // Written again in place of another value, and read back from the disk.
    QTemporaryDir dir;
    const std::string path = dir.filePath("state.ini").toStdString();
    // Takes the other route through WriteString: the key exists already, so its line is replaced
    // rather than added.
    IniFile other = IniFile::Parse("[S]\r\nK=old\r\n");
    other.WriteString("S", "K", value.toStdString());
    other.Save(path);
    QCOMPARE(IniFile::Load(path).Read("S", "K"), std::optional(value.toStdString()));
  }

  // Saves at once from two windows (here two threads) each write a file of
  // their own beside the state file: a reader only ever finds a whole one.
  // Another program's file beside it, such as one of an older save, stays.
  void ConcurrentSavesNeverExposeAPartialFile() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("state.ini").toStdString();
    // A plausible name for a temporary file. A save that used this fixed name would overwrite or
    // remove it, and the check at the end would notice.
    const std::string otherFile = path + ".new";
    {
      std::ofstream other(otherFile, std::ios::binary);
      other << "another save under way";
    }
    std::vector<std::string> texts;
    std::vector<IniFile> inis(2);
    // Both files have the same keys and the same length but a different letter, a or b, in their
    // values. A mixture of the two therefore matches neither text, even when its size is right.
    for (size_t i = 0; i < inis.size(); ++i) {
      for (int k = 0; k < 200; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "K%d", k);
        inis[i].WriteString("S", key, std::string(40, char('a' + i)));
      }
      texts.push_back(inis[i].Text());
    }
    // The file must exist before the reader starts: a missing file would read as an empty text and
    // count as partial.
    inis[0].Save(path);
    std::atomic<bool> done = false;
    std::vector<std::thread> savers;
    // The threads hold references into the vector, which must not grow while they run. Each thread
    // saves its own IniFile, so they share nothing but the path.
    for (const IniFile& ini : inis) {
      savers.emplace_back([&ini, &path] {
        for (int round = 0; round < 100; ++round) ini.Save(path);
      });
    }
    // Needs no atomic: the reader thread alone changes it, and it is read here after that thread
    // has been joined.
    int partial = 0;
    std::thread reader([&] {
      while (!done) {
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        if (text != texts[0] && text != texts[1]) ++partial;
      }
    });
    for (std::thread& saver : savers) saver.join();
    // Set once both savers have finished, so the reader keeps looking for as long as saves are
    // under way.
    done = true;
    reader.join();
    QCOMPARE(partial, 0);
    std::ifstream other(otherFile, std::ios::binary);
    QCOMPARE(std::string((std::istreambuf_iterator<char>(other)), {}),
             std::string("another save under way"));
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
  }

  // Saving through a symbolic link replaces the file it points to, with that
  // file's permissions, and leaves the link in place.
  void SavesThroughSymbolicLinks() {
    QTemporaryDir dir;
    namespace fs = std::filesystem;
    const fs::path root = dir.path().toStdString();
    fs::create_directory(root / "real");
    const fs::path real = root / "real" / "state.ini";
    {
      IniFile first;
      first.WriteString("S", "K", "old");
      first.Save(real.string());
    }
    // Sets the permissions to read and write for the owner alone. A save that puts a new file in
    // place of the old one must carry them over, which the comparison below checks.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    // The chain is link.ini to hop.ini to real/state.ini. The relative target counts from the
    // folder of hop.ini, not from the working directory of the test.
    fs::create_symlink("real/state.ini", root / "hop.ini");   // relative to its folder
    fs::create_symlink(root / "hop.ini", root / "link.ini");  // a link to a link
    fs::create_symlink("real/later.ini", root / "dangling.ini");

    IniFile ini = IniFile::Load((root / "link.ini").string());
    QCOMPARE(ini.Read("S", "K"), std::optional<std::string>("old"));
    ini.WriteString("S", "K", "new");
    // Renaming a new file onto this path would turn the link into a regular file, so the save has
    // to follow the chain first.
    ini.Save((root / "link.ini").string());
    QVERIFY(fs::is_symlink(root / "link.ini"));
    QVERIFY(fs::is_symlink(root / "hop.ini"));
    // Reads by the real path, which proves that the new value went to the file behind the links.
    QCOMPARE(IniFile::Load(real.string()).Read("S", "K"), std::optional<std::string>("new"));
    QCOMPARE(fs::status(real).permissions() & fs::perms::all,
             fs::perms::owner_read | fs::perms::owner_write);

    // The target does not exist yet, so the path must be worked out from the link alone, without a
    // file to resolve.
    ini.Save((root / "dangling.ini").string());  // creates the file the link names
    QVERIFY(fs::is_symlink(root / "dangling.ini"));
    QVERIFY(fs::is_regular_file(root / "real" / "later.ini"));
    QCOMPARE(IniFile::Load((root / "dangling.ini").string()).Read("S", "K"),
             std::optional<std::string>("new"));
  }

  // A long list comes back whole, and restoring it takes memory of the order
  // of the file's size: the file's text once, no string per line beyond the
  // list's own.
  void LongListRestoresWholeWithinFewTimesItsSize() {
    constexpr size_t kItems = 1'100'000;
    QTemporaryDir dir;
    const std::string path = dir.filePath("state.ini").toStdString();
    // Adding ten million keeps the number at eight digits for the whole range, so each mask has 18
    // characters and the file size grows evenly with the count.
    const auto mask = [](size_t i) { return ".mask" + std::to_string(10'000'000 + i) + ".com/"; };
    size_t fileSize = 0;
    {
      // This text lives in a block of its own, so it is gone before the memory baseline is taken.
      std::string text = "[Settings.Memo1_Lines]\r\nCount=" + std::to_string(kItems) + "\r\n";
      for (size_t i = 0; i < kItems; ++i) {
        text += "Item" + std::to_string(i) + "=" + mask(i) + "\r\n";
      }
      QFile file(QString::fromStdString(path));
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(text.data(), static_cast<qint64>(text.size())),
               static_cast<qint64>(text.size()));
      fileSize = text.size();
    }
    // The order matters: reset the peak, take the baseline, restore, then read the peak. Anything
    // large allocated in between would be charged to the restore.
    const bool peakReset = ResetPeakMemory();
    const int64_t before = ResidentKilobytes("VmRSS");

    quillon::WindowStateStore store(path);
    const quillon::WindowState state = store.Restore(quillon::WindowState{});
    // Read before the comparisons below, which build strings of their own.
    const int64_t peak = ResidentKilobytes("VmHWM");

    QCOMPARE(state.memo1Lines.size(), kItems);
    for (size_t i = 0; i < kItems; ++i) {
      if (state.memo1Lines[i] != mask(i)) QFAIL(qPrintable(QString("item %1 differs").arg(i)));
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Comes after the content checks, so these still count in a sanitizer build.
    QSKIP("a sanitizer's own memory hides what the restore takes");
#endif
    // A field that cannot be read gives -1, and without the reset the peak could stem from
    // building the file.
    if (!peakReset || before <= 0 || peak <= 0) QSKIP("the peak memory of this process is unknown");
    // The fields are in kB, the file size in bytes. The file has about 34 MB, so the limit is
    // about 273 MB.
    const int64_t growth = (peak - before) * 1024;
    QVERIFY2(growth < 8 * static_cast<int64_t>(fileSize),
             qPrintable(QString("restoring %1 bytes took %2 bytes").arg(fileSize).arg(growth)));
  }

  void IniPathReplacesTheExtension_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/opt/q/quillon"
                                  << "/opt/q/quillon.ini";
    QTest::newRow("extension") << "/opt/q/quillon.bin"
                               << "/opt/q/quillon.ini";
    // The extension must be sought in the file name alone. Cutting at the last dot of the whole
    // path would give "/opt/q.ini".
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

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(IniFileTest)
#include "ini_file_test.moc"
