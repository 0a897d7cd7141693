/*
 * Turns loosely typed relay calls into typed member function calls, and typed arguments back into
 * values. Register wraps a component and method in a handler that hides their types, so handlers
 * of different signatures share one map. When a call is invoked, the handler checks that the
 * component still lives, then the argument count, then converts each argument through ValueConvert
 * into a tuple, and calls the method only if all of that succeeded. A type without a ValueConvert
 * specialisation fails to compile, both as a handler parameter and as a sent argument.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "net/protocol/Value.h"

namespace net {

// What every RPC handler may learn of the call: who sent it (so game code can check that a call
// reserved for the master client or an object's owner really came from it) and when the server
// relayed it.
struct RPCInfo {
  int32_t sender = 0;
  int64_t serverMicros = 0;
  // The sender was the master client when the relay took the call (alone: always).
  bool senderWasMaster = false;
  // Seconds: 2,500,000 microseconds give 2.5.
  double timestamp() const { return static_cast<double>(serverMicros) / 1e6; }
};

// Converting between the typed arguments of handlers and the relay's values. Strict: a value of
// another type is a bad call, not something to guess at.
template <class T>
struct ValueConvert;

// Shared by the types a Value holds as they are. On a mismatch From leaves out unchanged and
// returns false, so an int32 value is refused where a handler takes int64.
template <class T>
struct PlainConvert {
  static bool From(const Value& v, T& out) {
    if (const T* p = v.template Get<T>()) {
      out = *p;
      return true;
    }
    return false;
  }
  static Value To(const T& v) { return Value(v); }
};
template <>
struct ValueConvert<bool> : PlainConvert<bool> {
  static const char* Name() { return "bool"; }
};
template <>
struct ValueConvert<int32_t> : PlainConvert<int32_t> {
  static const char* Name() { return "int32"; }
};
template <>
struct ValueConvert<int64_t> : PlainConvert<int64_t> {
  static const char* Name() { return "int64"; }
};
template <>
struct ValueConvert<float> : PlainConvert<float> {
  static const char* Name() { return "float"; }
};
template <>
struct ValueConvert<double> : PlainConvert<double> {
  static const char* Name() { return "double"; }
};
template <>
struct ValueConvert<std::string> : PlainConvert<std::string> {
  static const char* Name() { return "string"; }
};

template <>
struct ValueConvert<std::vector<int32_t>> {
  static bool From(const Value& v, std::vector<int32_t>& out) {
    if (auto* p = v.Get<std::vector<int32_t>>()) {
      out = *p;
      return true;
    }
    return false;
  }
  static Value To(const std::vector<int32_t>& v) { return Value(v); }
  static const char* Name() { return "int array"; }
};

template <>
struct ValueConvert<std::vector<std::string>> {
  static bool From(const Value& v, std::vector<std::string>& out) {
    if (auto* p = v.Get<std::vector<std::string>>()) {
      out = *p;
      return true;
    }
    return false;
  }
  static Value To(const std::vector<std::string>& v) { return Value(v); }
  static const char* Name() { return "string array"; }
};

template <>
struct ValueConvert<engine::Vec3> {
  // The unqualified Vec3 is the relay's own type, distinct from engine::Vec3, so the components
  // are copied one by one.
  static bool From(const Value& v, engine::Vec3& out) {
    auto* p = v.Get<Vec3>();
    if (!p) return false;
    out = engine::Vec3(p->x, p->y, p->z);
    return true;
  }
  static Value To(const engine::Vec3& v) { return Value(Vec3{v.x, v.y, v.z}); }
  static const char* Name() { return "vector"; }
};

template <>
struct ValueConvert<engine::Quat> {
  static bool From(const Value& v, engine::Quat& out) {
    auto* p = v.Get<Quat>();
    if (!p) return false;
    // The engine's constructor takes w first, while To below fills the relay's Quat with w last;
    // passing them in the same order would give another rotation.
    out = engine::Quat(p->w, p->x, p->y, p->z);
    return true;
  }
  static Value To(const engine::Quat& q) { return Value(Quat{q.x, q.y, q.z, q.w}); }
  static const char* Name() { return "quaternion"; }
};

template <>
struct ValueConvert<ValueMap> {
  static bool From(const Value& v, ValueMap& out) {
    auto* p = v.GetMap();
    if (!p) return false;
    out = *p;
    return true;
  }
  static Value To(const ValueMap& v) { return Value(v); }
  static const char* Name() { return "map"; }
};

// Lets a handler take an argument of whatever type was sent and inspect it itself; From cannot
// fail here.
template <>
struct ValueConvert<Value> {
  static bool From(const Value& v, Value& out) {
    out = v;
    return true;
  }
  static Value To(const Value& v) { return v; }
  static const char* Name() { return "any"; }
};

// The decayed type picks the converter, so constness and references do not matter.
template <class T>
Value ToValue(const T& v) {
  return ValueConvert<std::decay_t<T>>::To(v);
}
// Catches string literals, for which the template would find no converter. The pointer must not be
// null, since a std::string is built from it.
inline Value ToValue(const char* v) {
  return Value(std::string(v));
}
inline Value ToValue(int v) {
  return Value(static_cast<int32_t>(v));
}

// The RPC operations of one network object: operation name -> a member function of one of its
// components, with typed arguments and optionally a trailing `const RPCInfo&`.
class RpcTable {
 public:
  // Unknown comes from Invoke, the other three from the handler. Only BadArguments fills in
  // problem.
  enum class Result { Ok, Unknown, BadArguments, Gone };

  // The handler keeps a Ref, not the component's address, so it can tell at call time that the
  // component is gone. Operations are keyed by name alone: registering a name again replaces the
  // earlier handler, even one of another component.
  template <class C, class... Args>
  void Register(const std::string& operation, C& component, void (C::*method)(Args...)) {
    static_assert(std::is_base_of_v<engine::Component, C>);
    auto target = component.template RefTo<C>();
    handlers_[operation] = MakeHandler<C, Args...>(std::move(target), method);
  }

  bool Has(const std::string& operation) const { return handlers_.count(operation) > 0; }
  void Remove(const std::string& operation) { handlers_.erase(operation); }
  // Runs the handler; a bad call says why in problem and runs nothing.
  Result Invoke(const std::string& operation, const ValueList& args, const RPCInfo& info,
                std::string& problem) const;

 private:
  using Handler = std::function<Result(const ValueList&, const RPCInfo&, std::string&)>;

  // Decaying first makes RPCInfo match whether the handler takes it by value or by const
  // reference.
  template <class T>
  static constexpr bool kIsInfo = std::is_same_v<std::decay_t<T>, RPCInfo>;

  // Whether the last parameter is the call's RPCInfo; false for a handler without parameters.
  template <class... Args>
  static constexpr bool TakesInfo() {
    // The branch must be chosen at compile time: with no parameters the index below would wrap
    // around and tuple_element_t would not compile.
    if constexpr (sizeof...(Args) == 0) {
      return false;
    } else {
      return kIsInfo<std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>>;
    }
  }

  template <class C, class... Args>
  static Handler MakeHandler(engine::Ref<C> target, void (C::*method)(Args...)) {
    using All = std::tuple<std::decay_t<Args>...>;
    constexpr size_t total = sizeof...(Args);
    constexpr bool takesInfo = TakesInfo<Args...>();
    // The sender does not supply the RPCInfo, so it is not counted: a handler taking (int32_t,
    // const RPCInfo&) has total 2 and wanted 1.
    constexpr size_t wanted = takesInfo ? total - 1 : total;
    return [target, method](const ValueList& args, const RPCInfo& info,
                            std::string& problem) -> Result {
      C* component = target.Get();
      if (!component || component->destroying()) return Result::Gone;
      // Must come before Fill, which indexes args without checking its size.
      if (args.size() != wanted) {
        problem = "expects " + std::to_string(wanted) + " argument(s), got " +
                  std::to_string(args.size());
        return Result::BadArguments;
      }
      // Holds decayed copies, so a handler's const reference parameters refer to these elements
      // and are valid only until the call returns.
      All values{};
      if (!Fill<All, takesInfo>(values, args, info, problem, std::make_index_sequence<total>{})) {
        return Result::BadArguments;
      }
      std::apply([&](auto&... a) { (component->*method)(a...); }, values);
      return Result::Ok;
    };
  }

  template <class All, bool WithInfo, size_t... I>
  static bool Fill(All& values, const ValueList& args, const RPCInfo& info, std::string& problem,
                   std::index_sequence<I...>) {
    // The comma fold runs in index order, and after the first failure the remaining steps return
    // at once, so problem names the first bad argument.
    bool ok = true;
    (FillOne<All, WithInfo, I>(values, args, info, problem, ok), ...);
    return ok;
  }

  template <class All, bool WithInfo, size_t I>
  static void FillOne(All& values, const ValueList& args, const RPCInfo& info, std::string& problem,
                      bool& ok) {
    if (!ok) return;
    using T = std::tuple_element_t<I, All>;
    // Has to be if constexpr, since RPCInfo has no ValueConvert. As the last parameter its index
    // is also one past the end of args.
    if constexpr (kIsInfo<T>) {
      std::get<I>(values) = info;
    } else {
      if (!ValueConvert<T>::From(args[I], std::get<I>(values))) {
        problem = "argument " + std::to_string(I + 1) + " should be " + ValueConvert<T>::Name() +
                  ", got " + ValueTypeName(args[I].Type());
        ok = false;
      }
    }
  }

  std::map<std::string, Handler> handlers_;
};

}  // namespace net
