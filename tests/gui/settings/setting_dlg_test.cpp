// The settings dialog on the real widgets: what it shows of setting.kbv, the
// thread arrows, the size check, "限制", the names, the folder chooser and the
// network manners (network.ini).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "control/context.h"
#include "gui/dialog_test_support.h"
#include "settings/dialog_support.h"
#include "settings/network_box.h"
#include "settings/network_settings.h"
#include "settings/save_layout.h"
#include "settings/setting_dlg.h"
#include "settings/settings_store.h"
#include "settings/settings_texts.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

using test::ModalAnswers;

// Tests here follow one path: store() writes setting.kbv, a CSettingDlg opens on ctx_, the test
// works its widgets and calls accept() or reject(), and stored() or file_bytes() reads back what
// reached the disk. Each test has its own folder and HOME, so no test sees what another one
// stored.
class SettingsDialogTest : public ::testing::Test {
 protected:
  // The default save root lies in the home folder: a home of the test's own.
  SettingsDialogTest() : ctx_(test::sandbox_paths(dir_.path())) {
    // The value is copied into a string because the setenv below may reuse or release the memory
    // that getenv points at.
    if (const char* home = std::getenv("HOME")) old_home_ = home;
    ::setenv("HOME", (dir_.path() / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // The destructor body runs before the members are destroyed, so HOME no longer points into dir_
  // by the time dir_ goes.
  ~SettingsDialogTest() override { ::setenv("HOME", old_home_.c_str(), 1); }

  // Stores a record as the program would have left it.
  void store(const std::function<void(SettingsRecord&)>& change) {
    // Starting from the defaults lets a test state only the bytes it cares about. It also means
    // that a second store() in one test drops everything saved before it.
    SettingsRecord record = default_settings_record();
    change(record);
    // ASSERT_TRUE returns from store() only; after a failed save the test is marked as failed but
    // its own body still runs on.
    ASSERT_TRUE(save_settings(ctx_, record));
  }
  SettingsRecord stored() {
    // A second Context on the same paths has nothing but the file to load from, so values that
    // ctx_ or the dialog still hold in memory cannot make a check pass.
    Context fresh(ctx_.paths);
    load_settings(fresh);
    return fresh.settings_record;
  }
  std::string file_bytes() { return test::read_file(ctx_.paths.settings_file); }
  static QLineEdit* edit(const CSettingDlg& dlg, int id) { return control<QLineEdit>(&dlg, id); }

  // dir_ has to stay above ctx_: members are built in the order of declaration, and ctx_ takes its
  // paths from dir_.
  test::TempDir dir_;
  Context ctx_;
  std::string old_home_;
};

TEST_F(SettingsDialogTest, OpensWithTheStoredRecord) {
  store([](SettingsRecord& r) {
    r.set_byte(SettingsRecord::kSaveMode, 1);
    r.set_byte(SettingsRecord::kThreadCount, 0);  // out of range: shows 7
    r.set_byte(SettingsRecord::kCloseBehaviour, 1);
    // 20 is the one size here that shows as a number. With it stored the "限制" box opens ticked and
    // the size edits can be written, unlike the default record in the next test.
    r.set_size_value(SettingsRecord::kPictureMin, 20);
    r.set_size_value(SettingsRecord::kVideoMax, 1200);  // not a limit: "不限"
    // Just the letters are copied, 3 bytes here and 10 for the folder, without a terminator. Both
    // texts rely on the default record having a zero after them.
    std::memcpy(r.bytes.data() + SettingsRecord::kPictureDefaultName, "pic", 3);
    std::memcpy(r.bytes.data() + SettingsRecord::kSaveRoot, "/srv/pages", 10);
  });
  CSettingDlg dlg(ctx_);
  EXPECT_EQ(edit(dlg, CSettingDlg::kThreadEdit)->text(), "7");
  EXPECT_TRUE(control<QRadioButton>(&dlg, CSettingDlg::kSaveByKind)->isChecked());
  EXPECT_FALSE(control<QRadioButton>(&dlg, CSettingDlg::kSaveBySite)->isChecked());
  EXPECT_TRUE(control<QRadioButton>(&dlg, CSettingDlg::kMinimiseToTray)->isChecked());
  EXPECT_EQ(edit(dlg, CSettingDlg::kPictureName)->text(), "pic");
  EXPECT_EQ(edit(dlg, CSettingDlg::kSaveRootEdit)->text(), "/srv/pages");
  EXPECT_TRUE(control<QCheckBox>(&dlg, CSettingDlg::kLimit)->isChecked());
  EXPECT_EQ(edit(dlg, CSettingDlg::kPictureMin)->text(), "20");
  EXPECT_EQ(edit(dlg, CSettingDlg::kPictureMax)->text(), "不限");
  EXPECT_EQ(edit(dlg, CSettingDlg::kVideoMax)->text(), "不限");
  EXPECT_FALSE(edit(dlg, CSettingDlg::kPictureMin)->isReadOnly());
}

TEST_F(SettingsDialogTest, NoLimitsOpenReadOnlyAndSaveTheChoices) {
  CSettingDlg dlg(ctx_);  // no setting.kbv yet
  EXPECT_FALSE(control<QCheckBox>(&dlg, CSettingDlg::kLimit)->isChecked());
  // With no limit in the record the size edits are locked and show the word for "no limit" instead
  // of a 0.
  for (int id : CSettingDlg::kLimitIds) {
    EXPECT_TRUE(edit(dlg, id)->isReadOnly());
    EXPECT_EQ(edit(dlg, id)->text(), "不限");
  }
  EXPECT_TRUE(control<QRadioButton>(&dlg, CSettingDlg::kSaveBySite)->isChecked());
  EXPECT_TRUE(control<QRadioButton>(&dlg, CSettingDlg::kExitProgram)->isChecked());

  // click() acts as the user's press would, so the group's own exclusiveness has to clear the
  // other button; the check two lines down looks at that.
  control<QRadioButton>(&dlg, CSettingDlg::kSaveByKind)->click();
  control<QRadioButton>(&dlg, CSettingDlg::kMinimiseToTray)->click();
  EXPECT_FALSE(control<QRadioButton>(&dlg, CSettingDlg::kSaveBySite)->isChecked());
  // The box opened clear, so this one click ticks it and unlocks the edits.
  control<QCheckBox>(&dlg, CSettingDlg::kLimit)->click();
  EXPECT_FALSE(edit(dlg, CSettingDlg::kAudioMax)->isReadOnly());
  edit(dlg, CSettingDlg::kAudioMin)->setText("5");
  edit(dlg, CSettingDlg::kAudioMax)->setText("90");
  // accept() is called directly, without exec(), so saving happens inside this call and result()
  // tells afterwards whether the dialog let itself be closed.
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);

  const SettingsRecord r = stored();
  // 1 stands for saving by kind and 0 for saving by site, which the layout test below stores.
  EXPECT_EQ(r.byte(SettingsRecord::kSaveMode), 1);
  EXPECT_EQ(r.byte(SettingsRecord::kCloseBehaviour), 1);
  EXPECT_EQ(r.size_value(SettingsRecord::kAudioMin), 5);
  EXPECT_EQ(r.size_value(SettingsRecord::kAudioMax), 90);
  EXPECT_EQ(r.size_value(SettingsRecord::kPictureMin), 0);  // "不限" reads as 0
}

// The site's own layout is a third choice beside the two save modes; it is
// kept in layout.ini, and the record's save mode stays what it was.
TEST_F(SettingsDialogTest, TheSitesOwnLayoutIsKeptBesideTheRecord) {
  store([](SettingsRecord& r) { r.set_byte(SettingsRecord::kSaveMode, 1); });
  {
    // Each dialog lives in a scope of its own, so the second one can know the choice of the first
    // only from what was written to the data folder.
    CSettingDlg dlg(ctx_);
    EXPECT_TRUE(control<QRadioButton>(&dlg, CSettingDlg::kSaveByKind)->isChecked());
    control<QRadioButton>(&dlg, CSettingDlg::kKeepSiteLayout)->click();
    // The third button belongs to the same exclusive choice: picking it clears the save mode on
    // screen, while the stored mode is still 1 below.
    EXPECT_FALSE(control<QRadioButton>(&dlg, CSettingDlg::kSaveByKind)->isChecked());
    dlg.accept();
  }
  EXPECT_EQ(load_save_layout(ctx_.paths.data_folder), SaveLayout::kSite);
  EXPECT_EQ(stored().byte(SettingsRecord::kSaveMode), 1);
  {
    CSettingDlg dlg(ctx_);
    EXPECT_TRUE(control<QRadioButton>(&dlg, CSettingDlg::kKeepSiteLayout)->isChecked());
    // Going back to a save mode must change both places: layout.ini returns to kKinds, and the
    // record's mode goes from 1 to 0.
    control<QRadioButton>(&dlg, CSettingDlg::kSaveBySite)->click();
    dlg.accept();
  }
  EXPECT_EQ(load_save_layout(ctx_.paths.data_folder), SaveLayout::kKinds);
  EXPECT_EQ(stored().byte(SettingsRecord::kSaveMode), 0);
}

// The count starts at 2, is pushed past both ends, and is saved at a value that is neither an end
// nor the start.
TEST_F(SettingsDialogTest, ThreadArrowsStayWithinOneToSeven) {
  store([](SettingsRecord& r) { r.set_byte(SettingsRecord::kThreadCount, 2); });
  CSettingDlg dlg(ctx_);
  EXPECT_TRUE(edit(dlg, CSettingDlg::kThreadEdit)->isReadOnly());
  // The first step goes from 2 to 1, and the other four must leave it there.
  for (int i = 0; i < 5; ++i) dlg.spin_down();
  EXPECT_EQ(edit(dlg, CSettingDlg::kThreadEdit)->text(), "1");
  // Six steps lead from 1 to 7; the last three must neither go on to 8 nor wrap round to 1.
  for (int i = 0; i < 9; ++i) dlg.spin_up();
  EXPECT_EQ(edit(dlg, CSettingDlg::kThreadEdit)->text(), "7");
  // One step back from 7 gives 6, so the stored byte shows that the arrows' result was saved and
  // not the 2 from the start.
  dlg.spin_down();
  dlg.accept();
  EXPECT_EQ(stored().byte(SettingsRecord::kThreadCount), 6);
}

// A pair is refused only when its maximum is a real limit below the minimum. Each of the three
// kinds has a refused row, because each has its own pair of edits.
TEST_F(SettingsDialogTest, MaximumBelowMinimumIsRefused) {
  struct Case {
    int min_id, max_id;
    const char* min;
    const char* max;
    bool accepted;
  };
  // With a minimum of 50, a maximum of 40 is refused and 50 is accepted, as equal values still
  // leave one size. A maximum of 0 or "不限" sets no upper end and so passes with any minimum in the
  // table.
  const Case cases[] = {
      {CSettingDlg::kPictureMin, CSettingDlg::kPictureMax, "50", "0", true},  // 0: no maximum
      {CSettingDlg::kPictureMin, CSettingDlg::kPictureMax, "50", "40", false},
      {CSettingDlg::kPictureMin, CSettingDlg::kPictureMax, "50", "50", true},
      {CSettingDlg::kAudioMin, CSettingDlg::kAudioMax, "9", "8", false},
      {CSettingDlg::kVideoMin, CSettingDlg::kVideoMax, "100", "99", false},
      {CSettingDlg::kVideoMin, CSettingDlg::kVideoMax, "1", "不限", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.min) + " / " + c.max);
    // The file of the previous row must go first: an empty file_bytes() is the proof that a
    // refused row stored nothing.
    std::filesystem::remove(ctx_.paths.settings_file);
    CSettingDlg dlg(ctx_);
    // Without a file the dialog opens with the box clear, so a single click ticks it in each row.
    control<QCheckBox>(&dlg, CSettingDlg::kLimit)->click();
    edit(dlg, c.min_id)->setText(QString::fromUtf8(c.min));
    edit(dlg, c.max_id)->setText(QString::fromUtf8(c.max));
    // The answer has to be in place before accept(), because the message box is modal and accept()
    // does not return until it is closed. In an accepted row no box appears and the answer count
    // stays 0.
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    dlg.accept();
    if (c.accepted) {
      EXPECT_EQ(answers.answered(), 0u);
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_FALSE(file_bytes().empty());
    } else {
      ASSERT_EQ(answers.texts().size(), 1u);
      EXPECT_EQ(answers.texts().front(), "最大值应小于最小值！");
      EXPECT_NE(dlg.result(), QDialog::Accepted);
      EXPECT_TRUE(file_bytes().empty()) << "nothing is stored";
      EXPECT_EQ(edit(dlg, c.max_id)->text(), QString::fromUtf8(c.max)) << "the entries stay";
    }
  }
}

// Clearing the box must wipe stored limits and entries typed but not saved alike, both on screen
// and in the record.
TEST_F(SettingsDialogTest, ClearingLimitStoresNoLimits) {
  store([](SettingsRecord& r) {
    r.set_size_value(SettingsRecord::kPictureMin, 30);
    r.set_size_value(SettingsRecord::kAudioMax, 7);
  });
  CSettingDlg dlg(ctx_);
  // This entry is in no file. It must vanish with the others when the box is cleared, and not come
  // back as 12 on saving.
  edit(dlg, CSettingDlg::kVideoMin)->setText("12");
  // The two stored limits made the box open ticked, so this click clears it.
  control<QCheckBox>(&dlg, CSettingDlg::kLimit)->click();
  for (int id : CSettingDlg::kLimitIds) {
    EXPECT_EQ(edit(dlg, id)->text(), "不限");
    EXPECT_TRUE(edit(dlg, id)->isReadOnly());
  }
  dlg.accept();
  const SettingsRecord r = stored();
  // All six sizes are read, including the 30 and the 7 stored above, which accept() has to
  // overwrite with 0.
  for (auto at : {SettingsRecord::kPictureMax, SettingsRecord::kVideoMax, SettingsRecord::kAudioMax,
                  SettingsRecord::kPictureMin, SettingsRecord::kVideoMin, SettingsRecord::kAudioMin})
    EXPECT_EQ(r.size_value(at), 0);
}

TEST_F(SettingsDialogTest, NamesAreCutAndTakeEffectAtOnce) {
  store([](SettingsRecord& r) {
    r.set_byte(SettingsRecord::kBlockedOn, 1);  // list flags come from the list files, not the dialog
  });
  CSettingDlg dlg(ctx_);
  // 70 letters are more than the name field of the record takes; 63 of them are kept.
  edit(dlg, CSettingDlg::kPictureName)->setText(QString(70, QLatin1Char('p')));
  edit(dlg, CSettingDlg::kTextName)->setText("正文");
  dlg.accept();
  const SettingsRecord r = stored();
  EXPECT_EQ(std::string(r.text(SettingsRecord::kPictureDefaultName)), std::string(63, 'p'));
  EXPECT_EQ(std::string(r.text(SettingsRecord::kTextDefaultName)), "正文");
  // The running engine must have the new names as soon as accept() returns, without a reload, and
  // cut at the same 63 letters as in the file.
  EXPECT_EQ(ctx_.engine.settings.picture_default_name.str(), std::string(63, 'p'));
  EXPECT_EQ(ctx_.engine.settings.text_default_name.str(), "正文");
}

// The chosen folder goes into the edit only; accept() alone carries it to the file. The test
// compares the whole file, so a cancelled dialog may not change any byte of it.
TEST_F(SettingsDialogTest, ChosenFolderThenCancelLeavesTheFileAlone) {
  store([](SettingsRecord& r) { std::memcpy(r.bytes.data() + SettingsRecord::kSaveRoot, "/old", 4); });
  const std::string before = file_bytes();
  const auto chosen = dir_ / "chosen";
  std::filesystem::create_directories(chosen);
  CSettingDlg dlg(ctx_);
  {
    // The folder chooser is modal too, so its answer is set up before choose_folder() and holds
    // for this scope.
    ModalAnswers answers({ModalAnswers::pick(QString::fromStdString(chosen.string()))});
    dlg.choose_folder();
    EXPECT_EQ(answers.answered(), 1u);
  }
  EXPECT_EQ(edit(dlg, CSettingDlg::kSaveRootEdit)->text().toStdString(), chosen.string());
  dlg.reject();
  EXPECT_EQ(file_bytes(), before);

  // The same choice saved reaches the record.
  CSettingDlg again(ctx_);
  {
    ModalAnswers answers({ModalAnswers::pick(QString::fromStdString(chosen.string()))});
    again.choose_folder();
  }
  again.accept();
  EXPECT_EQ(std::string(stored().text(SettingsRecord::kSaveRoot)), chosen.string());
}

TEST_F(SettingsDialogTest, CancelledFolderChooserKeepsTheFolder) {
  store([](SettingsRecord& r) { std::memcpy(r.bytes.data() + SettingsRecord::kSaveRoot, "/old", 4); });
  CSettingDlg dlg(ctx_);
  // Dismissing the chooser yields no folder; the edit must keep the old one and not be emptied.
  ModalAnswers answers({ModalAnswers::dismiss()});
  dlg.choose_folder();
  EXPECT_EQ(edit(dlg, CSettingDlg::kSaveRootEdit)->text(), "/old");
}

// 999 is the largest size accepted and 1000 is already refused. A refusal leaves the entry on
// screen for the user to correct.
TEST_F(SettingsDialogTest, SizesTheRecordCannotHoldAreNamedAndNothingIsStored) {
  struct Case {
    int id;
    const char* typed;  // as keys, into an emptied edit
    const char* shown;  // what the edit then holds
    const char* named;  // the field the message names; null: stored
  };
  // In a row with a null name accept() must succeed; any other row must end in a message and an
  // unsaved dialog.
  const Case cases[] = {
      {CSettingDlg::kPictureMax, "2000", "2000", "图片大小最大"},  // never cut to 200
      {CSettingDlg::kAudioMin, "1000", "1000", "音频大小最小"},
      {CSettingDlg::kVideoMax, "abc", "", "视频大小"},  // letters are refused; nothing limits
      {CSettingDlg::kVideoMax, "999", "999", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove(ctx_.paths.settings_file);
    CSettingDlg dlg(ctx_);
    dlg.show();
    control<QCheckBox>(&dlg, CSettingDlg::kLimit)->click();
    QLineEdit* field = edit(dlg, c.id);
    // The edit holds "不限" at this point, and without clearing it the typed digits would be added
    // to that text.
    field->clear();
    // Key presses pass through the input checks of a QLineEdit, which setText does not. This is
    // how "abc" ends as an empty edit.
    QTest::keyClicks(field, QString::fromUtf8(c.typed));
    EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    dlg.accept();
    if (!c.named) {
      EXPECT_EQ(answers.answered(), 0u);
      EXPECT_EQ(stored().size_value(SettingsRecord::kVideoMax), 999);
      continue;
    }
    ASSERT_EQ(answers.texts().size(), 1u);
    const std::string& message = answers.texts().front();
    // When the letters were refused, the box is ticked but no edit holds a size. That has a
    // message of its own, so the row's name is not searched for in it.
    if (std::string(c.shown).empty())
      EXPECT_EQ(message, settings_texts::kLimitWithoutSizes);
    else
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(file_bytes().empty()) << "nothing is stored";
    EXPECT_EQ(field->text(), QString::fromUtf8(c.shown)) << "the entry stays";
  }
}

// An empty root and a relative one both count as no usable folder. Saving then writes the folder
// that was shown, so the record holds a full path afterwards.
TEST_F(SettingsDialogTest, SaveFolderFieldShowsTheFolderInUseAndSavesIt) {
  // No save root stored (a first start), and a damaged one: the downloads go to
  // the user's download folder, and the field says so.
  const std::string downloads = (dir_.path() / "home" / "Downloads").string();
  for (const char* stored_root : {"", "relative/place"}) {
    SCOPED_TRACE(stored_root);
    // store() begins again with the default record, so the folder saved in the first round does
    // not reach the second.
    store([&](SettingsRecord& r) {
      std::memcpy(r.bytes.data() + SettingsRecord::kSaveRoot, stored_root, std::strlen(stored_root));
    });
    CSettingDlg dlg(ctx_);
    EXPECT_EQ(edit(dlg, CSettingDlg::kSaveRootEdit)->text().toStdString(), downloads);
    dlg.accept();
    EXPECT_EQ(std::string(stored().text(SettingsRecord::kSaveRoot)), downloads) << "what was shown is what is stored";
  }
}

TEST_F(SettingsDialogTest, SizeEditSelectsAllOnFocus) {
  store([](SettingsRecord& r) { r.set_size_value(SettingsRecord::kPictureMin, 123); });
  CSettingDlg dlg(ctx_);
  dlg.show();
  // A window that is not yet exposed may not get the focus, and the edit would then never see the
  // focus event.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QLineEdit* min = edit(dlg, CSettingDlg::kPictureMin);
  min->setFocus(Qt::TabFocusReason);
  // The focus change can arrive through the event loop, so the selection is polled for instead of
  // being read once.
  QTRY_COMPARE(min->selectedText(), QStringLiteral("123"));
}

TEST_F(SettingsDialogTest, NetworkMannersShowAndStoreNetworkIni) {
  {
    // No network.ini (a data folder of an older version): the defaults show.
    CSettingDlg dlg(ctx_);
    // The widgets of the network box are found by object name, not by the numeric ids used for the
    // rest of the dialog.
    EXPECT_TRUE(dlg.findChild<QCheckBox*>(NetworkBox::kRobots)->isChecked());
    EXPECT_EQ(dlg.findChild<QLineEdit*>(NetworkBox::kUserAgent)->text(), "Mozilla/5.0 (compatible; pagehaul/3.4)");
    EXPECT_EQ(dlg.findChild<QSpinBox*>(NetworkBox::kPerHost)->value(), 4);
    EXPECT_EQ(dlg.findChild<QSpinBox*>(NetworkBox::kTries)->value(), 3);
    EXPECT_EQ(dlg.findChild<QSpinBox*>(NetworkBox::kTimeout)->value(), 16);
    EXPECT_EQ(dlg.findChild<QLineEdit*>(NetworkBox::kWait)->text(), "0");
    EXPECT_EQ(dlg.findChild<QLineEdit*>(NetworkBox::kLimitRate)->text(), "0");

    // The box was ticked by default, so the click turns robots off; the click on the random wait
    // below turns that one on. Every value set here differs from its default, so a field that is
    // not saved shows up.
    dlg.findChild<QCheckBox*>(NetworkBox::kRobots)->click();
    dlg.findChild<QLineEdit*>(NetworkBox::kUserAgent)->setText("Mirror/2.0 (ops@example.org)");
    dlg.findChild<QSpinBox*>(NetworkBox::kPerHost)->setValue(2);
    dlg.findChild<QLineEdit*>(NetworkBox::kWait)->setText("1.5");
    dlg.findChild<QCheckBox*>(NetworkBox::kRandomWait)->click();
    dlg.findChild<QLineEdit*>(NetworkBox::kLimitRate)->setText("200k");
    dlg.findChild<QSpinBox*>(NetworkBox::kTries)->setValue(5);
    dlg.findChild<QSpinBox*>(NetworkBox::kTimeout)->setValue(30);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  // The file is read through its own loader and not through a new dialog, so an error in the
  // dialog's reading cannot hide one in its writing.
  const NetworkOptions stored = load_network_settings(ctx_.paths.data_folder);
  EXPECT_FALSE(stored.robots);
  EXPECT_EQ(stored.user_agent, "Mirror/2.0 (ops@example.org)");
  EXPECT_EQ(stored.connections_per_host, 2);
  // 1.5 has an exact binary form, so comparing the double for equality holds here.
  EXPECT_EQ(stored.wait_seconds, 1.5);
  EXPECT_TRUE(stored.random_wait);
  // The k stands for 1024: "200k" is kept as 204800.
  EXPECT_EQ(stored.limit_rate, 200 * 1024);
  EXPECT_EQ(stored.tries, 5);
  EXPECT_EQ(stored.idle_timeout_seconds, 30);

  // A rate it cannot read is named and nothing is stored.
  const std::string before = test::read_file(network_file_path(ctx_.paths.data_folder));
  CSettingDlg dlg(ctx_);
  // The stored 204800 must come back in the short form the user typed.
  EXPECT_EQ(dlg.findChild<QLineEdit*>(NetworkBox::kLimitRate)->text(), "200k");
  dlg.findChild<QLineEdit*>(NetworkBox::kLimitRate)->setText("fast");
  ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
  dlg.accept();
  ASSERT_EQ(answers.texts().size(), 1u);
  EXPECT_EQ(answers.texts().front(), "限速须为数字，可带k或m（如200k）。");
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(test::read_file(network_file_path(ctx_.paths.data_folder)), before);
}

}  // namespace
}  // namespace pagehaul
