/*
 * Turns tagged text into styled runs in one left-to-right scan. ParseRichText cuts the text at
 * angle brackets and hands each piece to a Parser, which keeps a stack of open tags for each kind
 * and the list of runs built so far. Text takes the style the stacks give at the moment it is
 * added, so a tag affects only what follows it. The value helpers return nullopt or false for
 * input they can't read; the tag is then refused and put back as text, so malformed markup stays
 * visible instead of failing the parse.
 */
#include "engine/ui/RichText.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace engine {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes outside ASCII can be where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A tag value, with optional surrounding quotes removed.
std::string_view Unquote(std::string_view v) {
  v = Trim(v);
  // The length check keeps a lone quote from counting as both the opening and the closing one.
  // Quotes that don't match stay in the value.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

// Copies the view because strtof needs a terminated string. The whole input must be consumed, so
// "12px" gives nullopt and not 12.
std::optional<float> ParseNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string copy(s);
  char* end = nullptr;
  float value = std::strtof(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

// The suffixes are tested before the sign, so "+50%" means half the base size and not a change to
// it. With a base of 20, "150%" and "1.5em" both give 30, "+10" gives 30, "-4" gives 16 and "40"
// gives 40.
std::optional<float> ParseSize(std::string_view v, float base) {
  v = Trim(v);
  if (v.empty()) return std::nullopt;
  std::optional<float> n;
  float result = 0.0f;
  if (v.back() == '%') {
    n = ParseNumber(v.substr(0, v.size() - 1));
    if (n) result = base * *n / 100.0f;
  } else if (v.size() > 2 && Lower(v.substr(v.size() - 2)) == "em") {
    n = ParseNumber(v.substr(0, v.size() - 2));
    if (n) result = base * *n;
  } else if (v.front() == '+' || v.front() == '-') {
    n = ParseNumber(v.substr(1));
    if (n) result = base + (v.front() == '+' ? *n : -*n);
  } else {
    n = ParseNumber(v);
    if (n) result = *n;
  }
  // Zero and negative results are refused too: "-20" on a base of 14 would give -6.
  if (!n || result <= 0.0f) return std::nullopt;
  return result;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

enum class TagKind { Bold, Italic, Color, Size };

TextRun MakeRun(std::string text, const TextStyle& style, std::string sprite = {}, int index = -1) {
  TextRun run;
  run.text = std::move(text);
  run.style = style;
  run.sprite = std::move(sprite);
  run.spriteIndex = index;
  return run;
}

// Holds the base style by reference, so that style must outlive the parser.
struct Parser {
  explicit Parser(const TextStyle& style) : base(style) {}
  const TextStyle& base;
  std::vector<TextRun> runs;
  // For bold and italic only the depth matters: in "<b>x<b>y</b>z</b>" the z is still bold because
  // one entry remains.
  std::vector<bool> boldStack, italicStack;
  std::vector<Color> colorStack;
  std::vector<float> sizeStack;

  // Tags can add bold or italic to the base style but can't take it away. Colour and size come
  // from the innermost open tag, or from the base when none is open.
  TextStyle Current() const {
    TextStyle s = base;
    s.bold = base.bold || !boldStack.empty();
    s.italic = base.italic || !italicStack.empty();
    if (!colorStack.empty()) s.color = colorStack.back();
    if (!sizeStack.empty()) s.size = sizeStack.back();
    return s;
  }

  void AddText(std::string_view text) {
    if (text.empty()) return;
    TextStyle style = Current();
    // Joins text to the previous run when the style is the same, so a refused tag doesn't split
    // its surroundings: "a<x>b" becomes one run. A sprite ends the run even if the style around it
    // is unchanged.
    if (!runs.empty() && !runs.back().isSprite() && runs.back().style == style) {
      runs.back().text += text;
      return;
    }
    runs.push_back(MakeRun(std::string(text), style));
  }

  // Returns false if no tag of that kind is open, which leaves the closing tag as text. The stacks
  // are independent, so tags may overlap: in "<b><i>x</b>y</i>" the y is italic only.
  bool Close(std::string_view name) {
    std::string n = Lower(Trim(name));
    auto pop = [](auto& stack) {
      if (stack.empty()) return false;
      stack.pop_back();
      return true;
    };
    if (n == "b") return pop(boldStack);
    if (n == "i") return pop(italicStack);
    if (n == "color") return pop(colorStack);
    if (n == "size") return pop(sizeStack);
    return false;
  }

  bool Sprite(std::string_view body) {
    // body is what follows "sprite": "=3", " name=foo", " name=\"foo\""
    if (!body.empty() && body.front() == '=') {
      auto v = Unquote(body.substr(1));
      int index = -1;
      auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
      // The number must fill the whole value, so "3x" is refused. A negative index is refused as
      // well, since TextRun::isSprite would not recognise such a run.
      if (ec != std::errc() || ptr != v.data() + v.size() || index < 0) return false;
      runs.push_back(MakeRun({}, Current(), {}, index));
      return true;
    }
    body = Trim(body);
    auto eq = body.find('=');
    if (eq == std::string_view::npos || Lower(Trim(body.substr(0, eq))) != "name") return false;
    auto v = Unquote(body.substr(eq + 1));
    if (v.empty()) return false;
    runs.push_back(MakeRun({}, Current(), std::string(v)));
    return true;
  }

  bool Open(std::string_view tag) {
    std::string lower = Lower(tag);
    if (lower == "b") {
      boldStack.push_back(true);
      return true;
    }
    if (lower == "i") {
      italicStack.push_back(true);
      return true;
    }
    // Cuts from the original tag and not the lowered copy, so a sprite name keeps its case.
    if (lower.rfind("sprite", 0) == 0) return Sprite(tag.substr(6));
    auto eq = tag.find('=');
    if (eq == std::string_view::npos) return false;
    std::string name = Lower(Trim(tag.substr(0, eq)));
    auto value = Unquote(tag.substr(eq + 1));
    if (name == "color") {
      auto c = ParseColor(value);
      if (!c) return false;
      colorStack.push_back(*c);
      return true;
    }
    if (name == "size") {
      // Relative sizes refer to the base size and not to the enclosing tag, so nesting doesn't
      // compound: on a base of 20, "150%" inside "150%" is still 30.
      auto s = ParseSize(value, base.size);
      if (!s) return false;
      sizeStack.push_back(*s);
      return true;
    }
    return false;
  }
};

}  // namespace

std::optional<Color> ParseColor(std::string_view value) {
  value = Trim(value);
  if (value.empty()) return std::nullopt;
  if (value.front() == '#') {
    auto hex = value.substr(1);
    if (hex.size() != 3 && hex.size() != 6 && hex.size() != 8) return std::nullopt;
    std::vector<int> digits;
    for (char c : hex) {
      int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      digits.push_back(d);
    }
    Color c(0.0f, 0.0f, 0.0f, 1.0f);
    if (hex.size() == 3) {
      // Multiplying by 17 doubles the digit: 8 becomes 0x88, which is 136, and f becomes 255.
      for (int i = 0; i < 3; ++i) c[i] = static_cast<float>(digits[i] * 17) / 255.0f;
    } else {
      // Six digits fill red, green and blue and leave alpha at the 1 set above; eight digits fill
      // alpha too.
      for (size_t i = 0; i < hex.size() / 2; ++i) {
        c[static_cast<int>(i)] =
            static_cast<float>(digits[2 * i] * 16 + digits[2 * i + 1]) / 255.0f;
      }
    }
    return c;
  }
  std::string n = Lower(value);
  if (n == "black") return Color(0, 0, 0, 1);
  if (n == "blue") return Color(0, 0, 1, 1);
  if (n == "green") return Color(0, 1, 0, 1);
  if (n == "orange") return Color(1, 0.5f, 0, 1);
  if (n == "purple") return Color(0.63f, 0.13f, 0.94f, 1);
  if (n == "red") return Color(1, 0, 0, 1);
  if (n == "white") return Color(1, 1, 1, 1);
  if (n == "yellow") return Color(1, 1, 0, 1);
  return std::nullopt;
}

std::vector<TextRun> ParseRichText(std::string_view text, const TextStyle& base) {
  Parser parser(base);
  size_t pos = 0;
  std::string pending;
  while (pos < text.size()) {
    size_t open = text.find('<', pos);
    if (open == std::string_view::npos) {
      parser.AddText(text.substr(pos));
      break;
    }
    size_t close = text.find('>', open + 1);
    // Without a '>' further on, no later tag can be complete either, so the rest is text.
    if (close == std::string_view::npos) {
      parser.AddText(text.substr(pos));
      break;
    }
    // A '<' inside the candidate starts over there: "a < b <b>" keeps "a < b " as text.
    size_t inner = text.find('<', open + 1);
    if (inner != std::string_view::npos && inner < close) {
      parser.AddText(text.substr(pos, inner - pos));
      pos = inner;
      continue;
    }
    parser.AddText(text.substr(pos, open - pos));
    std::string_view tag = text.substr(open + 1, close - open - 1);
    // The empty check comes first because front() must not be called on an empty view; "<>"
    // therefore stays as text.
    bool taken =
        !tag.empty() && (tag.front() == '/' ? parser.Close(tag.substr(1)) : parser.Open(tag));
    if (!taken) parser.AddText(text.substr(open, close - open + 1));
    pos = close + 1;
  }
  return parser.runs;
}

}  // namespace engine
