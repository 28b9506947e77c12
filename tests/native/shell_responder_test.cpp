// The one-shot responder: exactly one answer, from any thread, in the right JSON form.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "src/shell/command.hpp"

namespace tw::shell {
namespace {

using nlohmann::json;

// One call of the responder's callback. The text is kept as the raw JSON it was given, so the
// tests compare exact bytes: key order, spacing and escapes count.
struct Sent {
  bool ok;
  std::string text;
};

// The callback keeps a reference to the vector, so the vector must outlive the responder: one
// destroyed without an answer still calls back, from its destructor.
Responder recording(std::vector<Sent>& sent) {
  return Responder([&sent](bool ok, std::string text) { sent.push_back({ok, std::move(text)}); });
}

TEST(Responder, AnswersOnceInCompactJson) {
  std::vector<Sent> sent;
  {
    // The inner block ends the responder's life before the count is taken, so a second answer sent
    // from the destructor would show up too.
    Responder r = recording(sent);
    EXPECT_FALSE(r.answered());
    r.resolve(json{{"zeta", 1}, {"alpha", json::array({true, nullptr})}});
    EXPECT_TRUE(r.answered());
    r.resolve(true);  // ignored
    r.reject("late");
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].ok);
  EXPECT_EQ(sent[0].text, R"({"alpha":[true,null],"zeta":1})");  // sorted keys, no blanks
}

TEST(Responder, FormsOfAnswer) {
  struct Case {
    std::function<void(Responder&)> answer;
    bool ok;
    std::string text;
  };
  // An ordered_json keeps insertion order, giving path, name, modified; a plain json would sort
  // the same record to modified, name, path.
  nlohmann::ordered_json record;
  record["path"] = "/x";
  record["name"] = "n";
  record["modified"] = 3;
  const Case cases[] = {
      {[](Responder& r) { r.resolve(true); }, true, "true"},
      {[](Responder& r) { r.resolve(nullptr); }, true, "null"},
      {[](Responder& r) { r.resolve("a \"path\""); }, true, R"("a \"path\"")"},
      {[&](Responder& r) { r.resolve_ordered(record); }, true, R"({"path":"/x","name":"n","modified":3})"},
      {[](Responder& r) { r.resolve_raw("[1,2]"); }, true, "[1,2]"},
      {[](Responder& r) { r.reject("File not found"); }, false, R"("File not found")"},
      // Text that is not UTF-8 is sent with replacement characters, not dropped.
      {[](Responder& r) { r.resolve(std::string("a\xff" "b")); }, true, "\"a\xEF\xBF\xBD" "b\""},
  };
  for (const auto& c : cases) {
    std::vector<Sent> sent;
    Responder r = recording(sent);
    c.answer(r);
    // The responder is still alive here, so the single entry comes from the answer itself and not
    // from the rejection a dropped responder sends.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ok, c.ok);
    EXPECT_EQ(sent[0].text, c.text);
  }
}

TEST(Responder, DroppedOrReplacedUnansweredRejects) {
  std::vector<Sent> sent;
  { Responder r = recording(sent); }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].ok);
  EXPECT_EQ(sent[0].text, R"("request dropped without an answer")");

  sent.clear();
  std::vector<Sent> other;
  Responder a = recording(sent);
  Responder b = recording(other);
  a = std::move(b);  // a's request is lost: it is rejected, not left hanging
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].ok);
  // After the move, a answers b's request: the 1 lands in other, while sent keeps only its
  // rejection.
  a.resolve(1);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].text, "1");
}

TEST(Responder, MovedIntoAWorkerAnswersFromThere) {
  std::atomic<int> answers{0};
  std::thread::id answered_on;
  Responder r([&](bool ok, std::string text) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "null");
    answered_on = std::this_thread::get_id();
    ++answers;
  });
  // Without mutable the captured responder would be const inside the lambda. The join orders the
  // worker's write of answered_on before the read below, so a plain thread id is enough there.
  std::thread worker([r = std::move(r)]() mutable { r.resolve(nullptr); });
  worker.join();
  EXPECT_EQ(answers.load(), 1);
  EXPECT_NE(answered_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace tw::shell
