// Cases for the naming rules of .clang-tidy, read by check-naming-rules.sh and never compiled
// into the build. The names after "off:" on a line must be reported there, and no other name.
#include <coroutine>

namespace engine_cases {
namespace BadSpace {  // off: BadSpace
int value = 0;
}  // namespace BadSpace

constexpr int kGlobalLimit = 3;
constexpr int globalLimit = 3;  // off: globalLimit
const char* const kLabel = "x";

enum class Phase { Enter, Stay, kExit };           // off: kExit
enum Flags : unsigned { kFirst = 1, Second = 2 };  // off: Second

template <class T, bool WithInfo>
struct Holder {
  T value;
};
template <bool takesInfo>  // off: takesInfo
struct BadHolder {};

using Callback = void (*)();
using bad_alias = int;  // off: bad_alias

struct Record {
  int playerCount = 0;
  int player_count = 0;  // off: player_count
  int MaxPlayers = 0;    // off: MaxPlayers
  // Keys of the content files and the backend's replies, kept as they are.
  int qualifiedCount_Text = 0;
  int TESTING_MAP = 0;
  int server_status = 0;
};

class Widget {
 public:
  static constexpr int kTicks = 50;
  static constexpr int ticks = 50;  // off: ticks

  void Update();
  int count() const { return count_; }
  int Count() const { return count_; }
  void set_count(int value);  // off: set_count
  static Widget& current();

 protected:
  int fixtureField = 0;
  int guarded_ = 0;
  int Protected = 0;  // off: Protected

 private:
  int count_ = 0;
  int total = 0;  // off: total
  int checkRoundStartCorountine = 0;
};

class bad_class {};  // off: bad_class
struct BadStruct {};

void RegisterCases(int badParam_);  // off: badParam_
void do_thing();                    // off: do_thing
void BM_Frame();
int LocalNames() {
  constexpr int total = 2;
  constexpr int kTotal = 2;
  static const int cache = 1;
  int localValue = total + kTotal + cache;
  int Local_Value = localValue;  // off: Local_Value
  return Local_Value;
}

struct Task {
  struct promise_type {
    Task get_return_object() { return {}; }
    std::suspend_never initial_suspend() { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  bool await_ready() { return true; }
  void await_suspend(std::coroutine_handle<>) {}
  void await_resume() {}
};

// The names nlohmann::json looks up.
void to_json(int& j, const Record& r);
void from_json(const int& j, Record& r);

}  // namespace engine_cases
