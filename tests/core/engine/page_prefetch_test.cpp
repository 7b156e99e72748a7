/*
 * Checks the list that lookahead lanes take their work from: page bodies come out before files, a
 * listed body can be withdrawn, and clearing empties the list. A lane is marked busy by
 * lanes_to_start and stays so until it is released or finds nothing to do, so asking twice does
 * not start it twice.
 */
#include "engine/page_prefetch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/lookahead_job.h"
#include "engine/page_plan.h"

namespace pagehaul {

namespace {

// A null file is what makes a task a body task; file_of sets the pointer on top of this.
LookaheadTasks::Task body(const std::string& address) {
  auto job = std::make_shared<LookaheadJob>();
  job->address = address;
  return {job, nullptr, nullptr};
}

LookaheadTasks::Task file_of(const std::string& page, const PlannedFile* file) {
  LookaheadTasks::Task task = body(page);
  task.file = file;
  return task;
}

// The address is the page's, so both files of page "a" read "file:a".
std::string name_of(const LookaheadTasks::Task& task) {
  return task.file ? "file:" + task.job->address : "body:" + task.job->address;
}

TEST(LookaheadTasks, BodiesGoBeforeFilesAndEachLaneIsMarkedWhileItWorks) {
  LookaheadTasks tasks;
  PlannedFile f1;
  PlannedFile f2;
  tasks.push_body(body("a"));
  tasks.push_files({file_of("a", &f1), file_of("a", &f2)});
  tasks.push_body(body("b"));  // after a's body, before a's files
  // Seven lanes are allowed, but four tasks need only four.
  EXPECT_EQ(tasks.lanes_to_start(7).size(), 4u) << "one lane per task";
  EXPECT_TRUE(tasks.lanes_to_start(7).empty()) << "busy lanes are not started twice";

  std::vector<std::string> taken;
  LookaheadTasks::Task task;
  while (tasks.take(0, task)) taken.push_back(name_of(task));
  EXPECT_EQ(taken, (std::vector<std::string>{"body:a", "body:b", "file:a", "file:a"}));
}

TEST(LookaheadTasks, AWithdrawnBodyIsNoLongerListed) {
  LookaheadTasks tasks;
  tasks.push_body(body("a"));
  tasks.push_body(body("b"));
  EXPECT_TRUE(tasks.withdraw_body("a"));
  // The first call took the body off the list, so there is nothing left to withdraw.
  EXPECT_FALSE(tasks.withdraw_body("a"));
  LookaheadTasks::Task task;
  ASSERT_TRUE(tasks.take(0, task));
  EXPECT_EQ(name_of(task), "body:b");
  EXPECT_FALSE(tasks.take(0, task));
}

// The end of a session (or a stop): what is listed is dropped and answered, and
// files a lane still lists afterwards are dropped too until a body is listed.
TEST(LookaheadTasks, ClearDropsTheListAndFilesListedAfterIt) {
  LookaheadTasks tasks;
  PlannedFile f;
  tasks.push_body(body("a"));
  tasks.push_files({file_of("a", &f)});
  // The dropped tasks are returned, one body and one file here, so the caller can answer them.
  EXPECT_EQ(tasks.clear().size(), 2u);
  tasks.push_files({file_of("a", &f)});
  LookaheadTasks::Task task;
  EXPECT_FALSE(tasks.take(0, task));
  // Listing a body opens the list again; the file pushed after the clear does not come back.
  tasks.push_body(body("next"));
  ASSERT_TRUE(tasks.take(0, task));
  EXPECT_EQ(name_of(task), "body:next");
}

TEST(LookaheadTasks, AReleasedLaneMayStartAgain) {
  LookaheadTasks tasks;
  tasks.push_body(body("a"));
  ASSERT_EQ(tasks.lanes_to_start(1), (std::vector<std::size_t>{0}));
  tasks.release_lane(0);  // stopped before it took anything
  EXPECT_EQ(tasks.lanes_to_start(1), (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace pagehaul
