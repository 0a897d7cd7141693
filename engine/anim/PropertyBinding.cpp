/*
 * Resolves a path and a property name once into a pair of closures that write and read one float
 * on an object. Bind picks the pair; Set and Get then fetch the object through target_ on each
 * call, and do nothing or give 0 when it is gone. The closures hold no component pointer but look
 * the component up each time, so one added or removed after binding is noticed. Names that do not
 * resolve give a binding without closures, which valid reports as false.
 */
#include "engine/anim/PropertyBinding.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

// Gives the position in names of the letter after the dot, or -1 unless exactly one letter
// follows. With "xyz", "scale.y" gives 1, while "scale" and "scale.xy" give -1. npos is tested
// first, since adding 2 to it would wrap round.
int AxisOf(const std::string& property, size_t dot, const char* names) {
  if (dot == std::string::npos || dot + 2 != property.size()) return -1;
  char c = property[dot + 1];
  for (int i = 0; names[i]; ++i) {
    if (names[i] == c) return i;
  }
  return -1;
}

// A rotation reads back as one of two equal Euler triples (x, y, z) and (180 - x, y + 180,
// z + 180); past 90 degrees on x the read-back is the second, and writing one axis into it turns
// the object the wrong way (a dive's arms raised to -170 degrees would stop at -10). Clips are
// authored in the triple whose y and z lie nearest zero.
Vec3 AuthoredEuler(Vec3 e) {
  auto wrap = [](float degrees) { return std::remainder(degrees, 360.0f); };
  Vec3 other(wrap(180.0f - e.x), wrap(e.y + 180.0f), wrap(e.z + 180.0f));
  auto off = [&](float degrees) { return std::abs(wrap(degrees)); };
  // For a read-back of (-10, 180, 180), y and z are 360 degrees off in total; its twin (-170, 0,
  // 0) is off by none and is returned. The small margin keeps e when both are about equal, so
  // rounding does not flip the choice.
  return off(other.y) + off(other.z) < off(e.y) + off(e.z) - 1e-3f ? other : e;
}

}  // namespace

PropertyBinding PropertyBinding::Bind(GameObject& root, const std::string& path,
                                      const std::string& property) {
  PropertyBinding b;
  GameObject* target = &root;
  if (!path.empty()) {
    Transform* found = root.transform().Find(path);
    if (!found) return b;
    target = &found->gameObject();
  }
  b.target_ = target->ref();
  size_t dot = property.find('.');
  // Without a dot, substr takes the whole name, so head equals property.
  std::string head = property.substr(0, dot);

  if (property == "active") {
    b.discrete_ = true;
    // Curves give floats, so 0.5 is the line between off and on.
    b.set_ = [](GameObject& o, float v) { o.SetActive(v >= 0.5f); };
    b.get_ = [](GameObject& o) { return o.activeSelf() ? 1.0f : 0.0f; };
  } else if (head == "position" || head == "rotation" || head == "scale") {
    int i = AxisOf(property, dot, "xyz");
    if (i < 0) return {};
    if (head == "position") {
      b.set_ = [i](GameObject& o, float v) {
        Vec3 p = o.transform().localPosition();
        p[i] = v;
        o.transform().SetLocalPosition(p);
      };
      b.get_ = [i](GameObject& o) { return o.transform().localPosition()[i]; };
    } else if (head == "scale") {
      b.set_ = [i](GameObject& o, float v) {
        Vec3 s = o.transform().localScale();
        s[i] = v;
        o.transform().SetLocalScale(s);
      };
      b.get_ = [i](GameObject& o) { return o.transform().localScale()[i]; };
    } else {
      b.set_ = [i](GameObject& o, float v) {
        // Only whole triples can be written, so the other two axes are read back first; curves for
        // x, y and z thus build on each other's result.
        Vec3 e = AuthoredEuler(o.transform().localEulerAngles());
        e[i] = v;
        o.transform().SetLocalEulerAngles(e);
      };
      b.get_ = [i](GameObject& o) { return AuthoredEuler(o.transform().localEulerAngles())[i]; };
    }
  } else if (property == "alpha") {
    b.set_ = [](GameObject& o, float v) {
      // A CanvasGroup wins over a Graphic. The getter tests in the same order, so it reads the
      // value that was written.
      if (auto* g = o.GetComponent<CanvasGroup>()) {
        g->alpha = v;
      } else if (auto* graphic = o.GetComponent<Graphic>()) {
        graphic->color.w = v;
      }
    };
    b.get_ = [](GameObject& o) {
      if (auto* g = o.GetComponent<CanvasGroup>()) return g->alpha;
      if (auto* graphic = o.GetComponent<Graphic>()) return graphic->color.w;
      return 1.0f;
    };
  } else if (head == "color") {
    int i = AxisOf(property, dot, "rgba");
    if (i < 0) return {};
    b.set_ = [i](GameObject& o, float v) {
      if (auto* graphic = o.GetComponent<Graphic>()) graphic->color[i] = v;
    };
    b.get_ = [i](GameObject& o) {
      auto* graphic = o.GetComponent<Graphic>();
      // Reads as 1 without a Graphic, while writes are dropped.
      return graphic ? graphic->color[i] : 1.0f;
    };
  } else if (head == "anchoredPosition" || head == "sizeDelta") {
    int i = AxisOf(property, dot, "xy");
    if (i < 0) return {};
    bool position = head == "anchoredPosition";
    b.set_ = [i, position](GameObject& o, float v) {
      if (auto* rt = o.GetComponent<RectTransform>())
        (position ? rt->anchoredPosition : rt->sizeDelta)[i] = v;
    };
    b.get_ = [i, position](GameObject& o) {
      auto* rt = o.GetComponent<RectTransform>();
      return rt ? (position ? rt->anchoredPosition : rt->sizeDelta)[i] : 0.0f;
    };
  } else if (property == "fillAmount") {
    b.set_ = [](GameObject& o, float v) {
      if (auto* image = o.GetComponent<Image>()) image->fillAmount = v;
    };
    b.get_ = [](GameObject& o) {
      auto* image = o.GetComponent<Image>();
      return image ? image->fillAmount : 0.0f;
    };
  } else {
    return {};
  }
  return b;
}

void PropertyBinding::Set(float value) const {
  if (GameObject* o = target_.Get(); o && set_) set_(*o, value);
}

float PropertyBinding::Get() const {
  GameObject* o = target_.Get();
  return o && get_ ? get_(*o) : 0.0f;
}

}  // namespace engine
