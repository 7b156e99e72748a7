#include "engine/name_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;

NameWish as_is(std::string name, std::string subfolder = {}) {
  NameWish wish;
  wish.subfolder = std::move(subfolder);
  wish.name = std::move(name);
  return wish;
}

NameWish numbered(std::string name, std::string subfolder) {
  NameWish wish = as_is(std::move(name), std::move(subfolder));
  wish.form = NameWish::Form::kNumbered;
  return wish;
}

TEST(NameBook, NamesAroundWhatTheFolderHoldsAndNeverTwiceForTwoAddresses) {
  test::TempDir dir;
  const std::string folder = dir.str();
  test::write_file(dir / "a_1.htm", "left by someone else");
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / "picture");
  test::write_file(dir / "picture" / "7_logo.png", "older file");
  NameBook book;

  EXPECT_EQ(book.place(folder, "http://h/a.htm", as_is("a.htm")), folder + "/a.htm");
  EXPECT_EQ(book.place(folder, "http://h/x/a.htm", as_is("a.htm")), folder + "/a_2.htm") << "a_1.htm is on disk";
  EXPECT_EQ(book.place(folder, "http://h/a.htm", as_is("a.htm")), folder + "/a.htm") << "one address, one file";
  EXPECT_EQ(book.place(folder, "http://h/sub", as_is("sub")), folder + "/sub_1") << "a folder's name is taken too";

  // Numbers go on past every number in the sub-folder; two logos never share a name.
  EXPECT_EQ(book.place(folder, "http://h/x/logo.png", numbered("logo.png", "picture")), folder + "/picture/8_logo.png");
  EXPECT_EQ(book.place(folder, "http://h/y/logo.png", numbered("logo.png", "picture")), folder + "/picture/9_logo.png");
  EXPECT_EQ(book.place(folder, "http://h/x/logo.png", numbered("other.png", "css")), folder + "/picture/8_logo.png")
      << "a file named again keeps its first place, whoever names it";
  EXPECT_EQ(book.place(folder, "http://h/s.css", numbered("s.css", "css")), folder + "/css/1_s.css")
      << "each sub-folder counts on its own";

  NameWish picture = as_is("pic", "picture");
  picture.form = NameWish::Form::kDefault;
  picture.extension = "gif";
  EXPECT_EQ(book.place(folder, "http://h/p.gif", picture), folder + "/picture/pic_10.gif");
  EXPECT_EQ(book.known_place(folder, "http://h/never"), "");
}

// 2,000 pages that all want index.html in one folder: each name is a look-up,
// and the folder is listed once.
TEST(NameBook, ManyPagesOfOneNameAreNamedWithoutTheDisk) {
  test::TempDir dir;
  NameBook book;
  EXPECT_EQ(book.place(dir.str(), "http://h/0/", as_is("index.html")), dir.str() + "/index.html");
  for (int i = 1; i < 2000; ++i)
    ASSERT_EQ(book.place(dir.str(), "http://h/" + std::to_string(i) + "/", as_is("index.html")),
              dir.str() + "/index_" + std::to_string(i) + ".html");
  EXPECT_EQ(book.listings(), 1u);
}

// The next session into the folder finds each saved address at its old place,
// so it writes over its own files instead of adding numbered copies.
TEST(NameBook, TheFolderRemembersItsNamesAcrossSessions) {
  test::TempDir dir;
  const std::string folder = dir.str();
  fs::create_directory(dir / "css");
  std::string first, second, unsaved;
  {
    NameBook book;
    first = book.place(folder, "http://h/a/s.css", numbered("s.css", "css"));
    second = book.place(folder, "http://h/b/s.css", numbered("s.css", "css"));
    unsaved = book.place(folder, "http://h/c/s.css", numbered("s.css", "css"));
    test::write_file(first, "a");
    test::write_file(second, "b");
    book.note_saved("http://h/a/s.css", first);
    book.note_saved("http://h/b/s.css", second);
    book.note_saved("http://h/b/s.css", second);  // said twice: one line
  }
  fs::remove(second);  // gone from the disk, still on record
  NameBook book;
  EXPECT_EQ(book.place(folder, "http://h/b/s.css", numbered("s.css", "css")), second);
  EXPECT_EQ(book.place(folder, "http://h/a/s.css", numbered("s.css", "css")), first);
  const std::string fresh = book.place(folder, "http://h/d/s.css", numbered("s.css", "css"));
  EXPECT_NE(fresh, first);
  EXPECT_NE(fresh, second) << "a recorded name is not given to another address";
  EXPECT_EQ(test::read_file(dir / kNameBookFile), "http://h/a/s.css\tcss/1_s.css\nhttp://h/b/s.css\tcss/2_s.css\n");
  (void)unsaved;
}

// A damaged record loses only what it cannot say: nothing is read from a line
// that does not parse, nothing points outside the folder, names stay unique.
TEST(NameBook, ADamagedRecordIsReadAsFarAsItIsSound) {
  test::TempDir dir;
  const std::string folder = dir.str();
  test::write_file(dir / kNameBookFile,
                   "http://h/good\tgood.html\n"
                   "no tab on this line\n"
                   "http://h/up\t../../etc/passwd\n"
                   "http://h/abs\t/etc/passwd\n"
                   "\tempty-key.html\n"
                   "http://h/dot\ta/./b.html\n"
                   "http://h/cut\tcut.ht");  // a kill mid-line
  NameBook book;
  EXPECT_EQ(book.place(folder, "http://h/good", as_is("x.html")), folder + "/good.html");
  EXPECT_EQ(book.place(folder, "http://h/up", as_is("up.html")), folder + "/up.html");
  EXPECT_EQ(book.place(folder, "http://h/abs", as_is("abs.html")), folder + "/abs.html");
  EXPECT_EQ(book.place(folder, "http://h/dot", as_is("dot.html")), folder + "/dot.html");
  EXPECT_EQ(book.place(folder, "http://h/cut", as_is("cut.ht")), folder + "/cut.ht");
  EXPECT_EQ(book.place(folder, "http://h/other", as_is("good.html")), folder + "/good_1.html");
}

TEST(NameBook, NumberInName) {
  const struct {
    const char* name;
    int number;
  } cases[] = {{"12_logo.png", 12}, {"pic_3.gif", 3}, {"index_1.html", 1}, {"logo.png", 0},         {"12.png", 0},
               {"_3.png", 3},       {"a_b.png", 0},   {"1_", 1},           {"x_99999999999.png", 0}};
  for (const auto& c : cases) EXPECT_EQ(number_in_name(c.name), c.number) << c.name;
}

// What a conditional request needs survives the session: read back beside the
// names (old two-column lines included), a cut last line and a kill between
// appends lose nothing before them, a record that does not begin as written is
// not trusted at all, and a file removed from the copy is asked for whole.
TEST(NameBook, ValidatorsAreKeptForTheNextSessionAndDamageMeansNone) {
  test::TempDir dir;
  const std::string folder = dir.str();
  // A name record of an earlier version: two columns only.
  test::write_file(dir / kNameBookFile, "http://h/old.html\told.html\n");
  test::write_file(dir / "old.html", "old");
  {
    NameBook book;
    EXPECT_EQ(book.place(folder, "http://h/old.html", as_is("x.html")), folder + "/old.html");
    EXPECT_TRUE(book.validators("http://h/old.html", folder + "/old.html").empty()) << "nothing known yet";
    EXPECT_FALSE(book.updating());
    const std::string a = book.place(folder, "http://h/a.png", as_is("a.png"));
    const std::string b = book.place(folder, "http://h/b.png", as_is("b.png"));
    test::write_file(a, "a");
    test::write_file(b, "b");
    book.note_saved("http://h/old.html", folder + "/old.html", {"\"v1\"", ""});
    book.note_saved("http://h/a.png", a, {"", "Mon, 01 Jan 2024 00:00:00 GMT"});
    book.note_saved("http://h/b.png", b, {"\"b1\"", "Tue, 02 Jan 2024 00:00:00 GMT"});
    book.note_saved("http://h/b.png", b, {"\"b2\"", "Wed, 03 Jan 2024 00:00:00 GMT"});
    book.note_saved("http://h/a.png", a, {"bad\nvalue", ""});  // unusable: none kept
    EXPECT_EQ(book.keep_body("http://h/old.html", folder + "/old.html", {"http://h/old.html", "<p>as received"}), true);
    // Rewritten whole (as at a session's end), the record still answers, and
    // takes lines again.
    book.save_update_records();
    EXPECT_EQ(book.validators("http://h/b.png", b).etag, "\"b2\"");
    book.note_saved("http://h/b.png", b, {"\"b3\"", ""});
    EXPECT_EQ(book.validators("http://h/b.png", b).etag, "\"b3\"");
    book.note_saved("http://h/b.png", b, {"\"b2\"", "Wed, 03 Jan 2024 00:00:00 GMT"});
  }  // the end of the book writes the record whole
  const std::string record = test::read_file(dir / kUpdateRecordFile);
  EXPECT_EQ(record.rfind(std::string(kUpdateRecordHeader) + "\n", 0), 0u);
  EXPECT_EQ(record.find("b1"), std::string::npos) << "rewritten with the last line of each file only";
  {
    NameBook book;
    EXPECT_EQ(book.place(folder, "http://h/b.png", as_is("b.png")), folder + "/b.png");
    EXPECT_TRUE(book.updating());
    const Validators b = book.validators("http://h/b.png", folder + "/b.png");
    EXPECT_EQ(b.etag, "\"b2\"");
    EXPECT_EQ(b.last_modified, "Wed, 03 Jan 2024 00:00:00 GMT");
    EXPECT_TRUE(book.validators("http://h/a.png", folder + "/a.png").empty());
    EXPECT_EQ(book.validators("http://h/old.html", folder + "/old.html").etag, "\"v1\"");
    EXPECT_TRUE(book.validators("http://h/b.png", folder + "/elsewhere.png").empty()) << "only at its own place";
    KeptBody body;
    ASSERT_TRUE(book.kept_body("http://h/old.html", folder + "/old.html", body));
    EXPECT_EQ(body.final_url, "http://h/old.html");
    EXPECT_EQ(body.bytes, "<p>as received");
    EXPECT_FALSE(book.kept_body("http://h/b.png", folder + "/b.png", body));
    fs::remove(dir / "b.png");
    EXPECT_TRUE(book.validators("http://h/b.png", folder + "/b.png").empty()) << "a removed file is fetched whole";
  }
  // A cut last line is passed over; the lines before it count.
  test::write_file(dir / kUpdateRecordFile,
                   std::string(kUpdateRecordHeader) + "\nhttp://h/old.html\t\"v3\"\t\nhttp://h/a.png\t\"a");
  {
    NameBook book;
    book.known_place(folder, "http://h/old.html");
    EXPECT_EQ(book.validators("http://h/old.html", folder + "/old.html").etag, "\"v3\"");
    EXPECT_TRUE(book.validators("http://h/a.png", folder + "/a.png").empty());
  }
  // A record that does not begin with its header is not read at all.
  for (const std::string& damaged : {std::string("\x01\x02\n"), std::string("http://h/old.html\t\"v3\"\t\n"),
                                     std::string("pagehaul-update 9\nhttp://h/old.html\t\"v3\"\t\n")}) {
    test::write_file(dir / kUpdateRecordFile, damaged);
    NameBook book;
    book.known_place(folder, "http://h/old.html");
    EXPECT_TRUE(book.validators("http://h/old.html", folder + "/old.html").empty()) << damaged;
    EXPECT_FALSE(book.updating());
  }
}

}  // namespace
}  // namespace pagehaul
