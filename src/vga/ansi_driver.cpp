#include "vga/ansi_driver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace korvelan {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kTab = 0x09;  // left to the caller (see Feed)

// SGR colour numbers are RGB-ordered; the PC attribute is BGR-ordered.
constexpr std::uint8_t kAnsiToPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// With --modern, what an SGR parameter does to the exact colours, as a terminal does it: 0
// clears both, a colour of the 16 (or the default, 39 and 49) clears its own, 7 swaps them.
// 38 and 48 (as their low 8 bits) are marked too: the extended colours, read apart.
enum ExactEffect : std::uint8_t { kKeep = 0, kClearFg = 1, kClearBg = 2, kSwap = 4, kExtended = 8 };
constexpr std::array<std::uint8_t, 256> MakeExactEffects() {
  std::array<std::uint8_t, 256> t{};
  t[0] = kClearFg | kClearBg;
  for (unsigned n = 30; n <= 39; ++n) t[n] = kClearFg;
  for (unsigned n = 40; n <= 49; ++n) t[n] = kClearBg;
  t[38] = t[48] = kExtended;
  t[7] = kSwap;
  return t;
}
constexpr std::array<std::uint8_t, 256> kExactEffects = MakeExactEffects();

// Four bytes, so that a parameter finds its rule with a scaled index.
struct alignas(4) SgrRule {
  std::uint8_t mask;
  std::uint8_t value;
  std::uint8_t exact = kKeep;  // the ExactEffect, beside the rule for reading in one go
};

// ANSI.SYS applies each SGR parameter as attr = (attr AND mask) OR value; parameters it does
// not know leave the attribute alone.
constexpr SgrRule SgrRuleFor(unsigned n) {
  if (n >= 30 && n <= 37) return {0xF8, kAnsiToPcColour[n - 30]};
  if (n >= 40 && n <= 47) return {0x8F, static_cast<std::uint8_t>(kAnsiToPcColour[n - 40] << 4)};
  switch (n) {
    case 0: return {0x00, 0x07};
    case 1: return {0xFF, 0x08};
    case 4: return {0xF8, 0x01};
    case 5: return {0xFF, 0x80};
    case 7: return {0xF8, 0x70};
    case 8: return {0x88, 0x00};
    default: return {0xFF, 0x00};
  }
}

constexpr std::array<SgrRule, 256> MakeSgrTable() {
  std::array<SgrRule, 256> t{};
  for (unsigned n = 0; n < 256; ++n) {
    t[n] = SgrRuleFor(n);
    t[n].exact = kExactEffects[n];
  }
  return t;
}
constexpr std::array<SgrRule, 256> kSgr = MakeSgrTable();

[[gnu::always_inline]] inline void ApplyExactEffect(std::uint32_t& fg, std::uint32_t& bg,
                                                    std::uint8_t n) {
  const std::uint8_t e = kExactEffects[n];
  if ((e & ~kExtended) == 0) return;
  if (e & kClearFg) fg = 0;
  if (e & kClearBg) bg = 0;
  if (e & kSwap) std::swap(fg, bg);
}

// Bytes that ground state does not simply draw.
constexpr std::array<bool, 256> MakeSpecial() {
  std::array<bool, 256> t{};
  t[0x07] = t[0x08] = t[0x0A] = t[0x0D] = t[kEsc] = t[kTab] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

// A cell of the character in the low byte of `word`, the attribute in the next and the exact
// foreground in the high half, `tail` its exact background: the first eight bytes of the cell
// in one store, the background in a second.
[[gnu::always_inline]] inline void StoreCell(Cell* cell, std::uint64_t word, std::uint32_t tail) {
  static_assert(offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1 && offsetof(Cell, bg) == 8);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(reinterpret_cast<unsigned char*>(cell), &word, sizeof word);
    std::memcpy(reinterpret_cast<unsigned char*>(cell) + sizeof word, &tail, sizeof tail);
  } else {
    *cell = Cell{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8), 0,
                 static_cast<std::uint32_t>(word >> 32), tail};
  }
}

// How many of the kControlScan bytes at `p` come before the first one below 20h (all of them
// if none is): the bytes that can end a run of glyphs are all below 20h.
constexpr std::ptrdiff_t kControlScan = 16;
[[gnu::always_inline]] inline std::ptrdiff_t BytesBeforeControl(const std::uint8_t* p) {
#if defined(__SSE2__)
  using Bytes = std::uint8_t __attribute__((vector_size(kControlScan)));
  using Lanes = char __attribute__((vector_size(kControlScan)));
  Bytes v;
  std::memcpy(&v, p, sizeof v);
  // Below 20h as a signed comparison, which the vector unit has: the bytes moved by 80h.
  const auto low = std::bit_cast<Lanes>(std::bit_cast<Lanes>(v ^ 0x80) < Lanes{} + '\xA0');
  const auto lanes = static_cast<unsigned>(__builtin_ia32_pmovmskb128(low));
  return std::countr_zero(lanes | 1u << kControlScan);
#else
  std::ptrdiff_t n = 0;
  while (n < kControlScan && p[n] >= 0x20) ++n;
  return n;
#endif
}

// ESC [ as the two bytes read at once.
constexpr std::uint16_t kCsiIntroducer = std::endian::native == std::endian::little
                                             ? std::uint16_t{'[' << 8 | kEsc}
                                             : std::uint16_t{kEsc << 8 | '['};

#if defined(__SSE2__)
// Four cells of one attribute and no exact colour from four glyphs, in three 16-byte stores.
// A cell is three 32-bit words (glyph and attribute, exact foreground, exact background); in
// the twelve words of four cells the glyph words are at 0, 3, 6 and 9 and the rest are 0.
using Words = int __attribute__((vector_size(16)));
using Halves = short __attribute__((vector_size(16)));
using Chars = char __attribute__((vector_size(16)));
// The three stores of four cells whose glyph-and-attribute words are `words`.
[[gnu::always_inline]] inline void StoreWords(unsigned char* bytes, Words words) {
  const Words v0 = __builtin_ia32_pshufd(words, 0x40) & Words{-1, 0, 0, -1};
  const Words v1 = __builtin_ia32_pshufd(words, 0xAA) & Words{0, 0, -1, 0};
  const Words v2 = __builtin_ia32_pshufd(words, 0xFF) & Words{0, -1, 0, 0};
  std::memcpy(bytes, &v0, sizeof v0);
  std::memcpy(bytes + 16, &v1, sizeof v1);
  std::memcpy(bytes + 32, &v2, sizeof v2);
}

// The first eight glyphs of `chars` beside their attributes, as 16-bit pairs.
[[gnu::always_inline]] inline Halves Pairs(Chars chars, Chars attrs) {
#if defined(__clang__)
  return std::bit_cast<Halves>(__builtin_shufflevector(chars, attrs, 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                                       20, 5, 21, 6, 22, 7, 23));
#else
  return std::bit_cast<Halves>(__builtin_ia32_punpcklbw128(chars, attrs));
#endif
}

[[gnu::always_inline]] inline void StoreFourCells(Cell* out, const std::uint8_t* glyphs,
                                                  Chars attrs) {
  static_assert(offsetof(Cell, fg) == 4 && sizeof(Cell) == 12);
  std::int32_t four;
  std::memcpy(&four, glyphs, sizeof four);
  const Halves pairs = Pairs(std::bit_cast<Chars>(Words{four, 0, 0, 0}), attrs);
#if defined(__clang__)
  const auto words =
      std::bit_cast<Words>(__builtin_shufflevector(pairs, Halves{}, 0, 8, 1, 9, 2, 10, 3, 11));
#else
  const auto words = std::bit_cast<Words>(__builtin_ia32_punpcklwd128(pairs, Halves{}));
#endif
  StoreWords(reinterpret_cast<unsigned char*>(out), words);
}

// Eight cells the same way, from one load of their glyphs.
[[gnu::always_inline]] inline void StoreEightCells(Cell* out, const std::uint8_t* glyphs,
                                                   Chars attrs) {
  using Quads = long long __attribute__((vector_size(16)));
  long long eight;
  std::memcpy(&eight, glyphs, sizeof eight);
  const Halves pairs = Pairs(std::bit_cast<Chars>(Quads{eight, 0}), attrs);
#if defined(__clang__)
  const auto low =
      std::bit_cast<Words>(__builtin_shufflevector(pairs, Halves{}, 0, 8, 1, 9, 2, 10, 3, 11));
  const auto high =
      std::bit_cast<Words>(__builtin_shufflevector(pairs, Halves{}, 4, 12, 5, 13, 6, 14, 7, 15));
#else
  const auto low = std::bit_cast<Words>(__builtin_ia32_punpcklwd128(pairs, Halves{}));
  const auto high = std::bit_cast<Words>(__builtin_ia32_punpckhwd128(pairs, Halves{}));
#endif
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  StoreWords(bytes, low);
  StoreWords(bytes + 4 * sizeof(Cell), high);
}
#endif

constexpr bool IsDigit(std::uint8_t b) { return static_cast<unsigned>(b - '0') < 10; }

// The bytes that can end a sequence read in one go: all but those that need the states
// (`=`, `?`, the quotes) and ESC, which a sequence draws as its glyph.
constexpr std::array<bool, 256> MakeQuickFinal() {
  std::array<bool, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = true;
  for (const char b : {'=', '?', '"', '\'', '\x1b'}) t[static_cast<std::uint8_t>(b)] = false;
  return t;
}
constexpr std::array<bool, 256> kQuickFinal = MakeQuickFinal();
constexpr std::uint8_t kNoFinal = '=';  // a byte that ends no sequence read in one go

// The common shape of a sequence, at most kQuickParams parameters of at most three digits
// each, is read by ground state without a check for the end of the input at each byte: only
// when its ESC has at least kQuickSpan bytes after it, enough for the ESC [, the longest such
// sequence (the byte after each number included) and the byte after that, which the reading
// of digits in pairs may look at. It is more than a scan of a run of glyphs reads.
constexpr int kQuickParams = 8;
constexpr std::ptrdiff_t kQuickSpan = 2 + kQuickParams * 4 + 1;
static_assert(kQuickSpan >= kControlScan);

// The number that starts at `q`, read from its first two bytes at once: their value as a
// number and how many of them are digits (a third digit is looked at apart), in two tables
// of 64 KB, of which a picture's digits touch a few dozen lines.
}  // namespace

struct GroundTables {
  std::array<std::uint8_t, 65536> value;
  std::array<std::uint8_t, 65536> length;
  // Ground state's other tables, beside these, so that one register can address them all.
  std::array<SgrRule, 256> sgr;
  std::array<bool, 256> special;
  std::array<bool, 256> quick_final;
};
namespace {

constexpr GroundTables MakeTables() {
  GroundTables t{};
  t.sgr = kSgr;
  t.special = kSpecial;
  t.quick_final = kQuickFinal;
  for (unsigned pair = 0; pair < 65536; ++pair) {
    const unsigned d0 = (pair & 0xFF) - unsigned{'0'}, d1 = (pair >> 8) - unsigned{'0'};
    if (d0 > 9) continue;
    t.value[pair] = static_cast<std::uint8_t>(d1 > 9 ? d0 : d0 * 10 + d1);
    t.length[pair] = d1 > 9 ? 1 : 2;
  }
  return t;
}
constexpr GroundTables kTables = MakeTables();

constexpr std::uint8_t ApplySgr(std::uint8_t attr, std::uint8_t n) {
  return static_cast<std::uint8_t>((attr & kTables.sgr[n].mask) | kTables.sgr[n].value);
}

// A parameter of up to three digits at `q`, which moves past them; false if a fourth digit
// follows (left to the states). An empty parameter is 0.
[[gnu::always_inline]] inline bool ReadQuickNumber(const std::uint8_t*& q, unsigned& value,
                                                   const GroundTables& t) {
  const unsigned pair = q[0] | unsigned{q[1]} << 8;
  value = t.value[pair];
  q += t.length[pair];
  const unsigned third = q[0] - unsigned{'0'};  // a digit only after two
  if (third > 9) [[likely]]
    return true;
  value = value * 10 + third;
  ++q;
  return !IsDigit(q[0]);
}

// Pictures made to be watched at modem speed pad their pauses with SCP, often hundreds of
// them in a row; each does nothing after the first, so a row of them is passed over five at
// a time (`p` before `quick_end`: kQuickSpan bytes can be read). Returns the first byte that
// does not start one.
constexpr char kFiveSaves[] = "\x1b[s\x1b[s\x1b[s\x1b[s\x1b[s";
constexpr std::size_t kSaveLength = 3;
static_assert(kQuickSpan >= sizeof kFiveSaves - 1);
[[gnu::noinline]] const std::uint8_t* PastRepeatedSaves(const std::uint8_t* p,
                                                        const std::uint8_t* quick_end) {
  while (p < quick_end && std::memcmp(p, kFiveSaves, sizeof kFiveSaves - 1) == 0)
    p += sizeof kFiveSaves - 1;
  while (p < quick_end && std::memcmp(p, kFiveSaves, kSaveLength) == 0) p += kSaveLength;
  return p;
}

// Video-mode numbers that ANSI.SYS hands to the BIOS mode set.
constexpr bool IsVideoMode(unsigned n) { return n <= 6 || (n >= 13 && n <= 19); }

}  // namespace

template <bool kModern>
[[gnu::always_inline]] inline void AnsiDriver::StartSequence(Csi& csi, const Pen& pen) {
  csi.value = 0;
  csi.slot = 0;
  csi.sgr_attr = pen.attr;
  first_ = second_ = 0;
  if constexpr (kModern) {
    csi.raw = 0;
    csi.sub = false;
    csi.sgr_fg = pen.fg;
    csi.sgr_bg = pen.bg;
    csi.extended = Extended::kNone;
    csi.leading[0] = csi.leading[1] = csi.leading[2] = csi.leading[3] = 0;
  }
}

template <bool kModern>
[[gnu::always_inline]] inline void AnsiDriver::CompleteParam(Csi& csi) {
  if (csi.slot == kMaxParams - 1) return;  // the last slot holds only the last parameter
  const auto n = static_cast<std::uint8_t>(csi.value);
  if constexpr (kModern) {
    ModernParam(csi, csi.raw, n, csi.sub);
    if (csi.slot < 4) csi.leading[csi.slot] = csi.raw;
  } else {
    csi.sgr_attr = ApplySgr(csi.sgr_attr, n);
  }
  if (csi.slot == 0) first_ = n;
  if (csi.slot == 1) second_ = n;
  ++csi.slot;
}

void AnsiDriver::QuotedParam(Csi& csi, std::uint8_t n) {
  if (csi.slot == kMaxParams - 1) return;
  csi.sgr_attr = ApplySgr(csi.sgr_attr, n);
  if (csi.slot == 0) first_ = n;
  if (csi.slot == 1) second_ = n;
  ++csi.slot;
}

template <bool kModern>
[[gnu::always_inline]] inline void AnsiDriver::FinishSequence(Csi& csi) {
  const auto n = static_cast<std::uint8_t>(csi.value);
  if constexpr (kModern) {
    ModernParam(csi, csi.raw, n, csi.sub);
    if (csi.extended == Extended::kRgb && csi.extended_colon) FinishRgb(csi);
    csi.extended = Extended::kNone;  // too few parameters: no colour
    if (csi.slot < 4) csi.leading[csi.slot] = csi.raw;
  } else {
    csi.sgr_attr = ApplySgr(csi.sgr_attr, n);
  }
  if (csi.slot == 0) first_ = n;
  if (csi.slot == 1) second_ = n;
}

// xterm's 256 colours: the 16 as the VGA shows them (ANSI order), the 6 x 6 x 6 cube and the
// 24 greys.
std::uint32_t AnsiDriver::Xterm256Colour(unsigned n) {
  static constexpr std::uint32_t kSixteen[16] = {
      0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
      0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
  static constexpr std::uint8_t kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  std::uint32_t rgb;
  if (n < 16) {
    rgb = kSixteen[n];
  } else if (n < 232) {
    const unsigned i = n - 16;
    rgb = std::uint32_t{kLevels[i / 36]} << 16 | std::uint32_t{kLevels[i / 6 % 6]} << 8 |
          kLevels[i % 6];
  } else {
    const unsigned grey = 8 + 10 * (n - 232);
    rgb = grey << 16 | grey << 8 | grey;
  }
  return kExactColour | rgb;
}

// One complete SGR parameter with --modern: `raw` its whole value, `n` its low 8 bits as DOS
// has them, `sub` whether a colon came before it.
void AnsiDriver::ModernParam(Csi& csi, unsigned raw, std::uint8_t n, bool sub) {
  switch (csi.extended) {
    case Extended::kNone:
      if (sub) return;  // a part of some other parameter (4:3): nothing of ours
      if (raw == 38 || raw == 48) {
        csi.extended = Extended::kKind;
        csi.extended_bg = raw == 48;
        return;
      }
      csi.sgr_attr = ApplySgr(csi.sgr_attr, n);
      ApplyExactEffect(csi.sgr_fg, csi.sgr_bg, n);
      return;
    case Extended::kKind:
      csi.extended_colon = sub;
      csi.components = 0;
      csi.extended = raw == 5 ? Extended::kIndex : raw == 2 ? Extended::kRgb : Extended::kNone;
      return;
    case Extended::kIndex:
      if (raw <= 255) (csi.extended_bg ? csi.sgr_bg : csi.sgr_fg) = Xterm256Colour(raw);
      csi.extended = Extended::kNone;
      return;
    case Extended::kRgb:
      if (csi.extended_colon) {
        if (!sub) {  // the colon group ended before this parameter, which is one of its own
          FinishRgb(csi);
          csi.extended = Extended::kNone;
          ModernParam(csi, raw, n, sub);
          return;
        }
        if (csi.components < 4) csi.component[csi.components] = raw;
        if (csi.components < 5) ++csi.components;
        return;
      }
      csi.component[csi.components++] = raw;
      if (csi.components == 3) {
        FinishRgb(csi);
        csi.extended = Extended::kNone;
      }
      return;
  }
}

// The components read: r, g, b (with colons, also a colour space before them).
void AnsiDriver::FinishRgb(Csi& csi) {
  const unsigned* c = csi.component;
  if (csi.components == 4) {
    ++c;
  } else if (csi.components != 3) {
    return;
  }
  if (c[0] > 255 || c[1] > 255 || c[2] > 255) return;
  (csi.extended_bg ? csi.sgr_bg : csi.sgr_fg) =
      ExactColour(static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                  static_cast<std::uint8_t>(c[2]));
}

// ESC[0;R;G;Bt (background) or ESC[1;R;G;Bt (foreground); false for any other of the shape.
bool AnsiDriver::TrueColourSequence(const Csi& csi, Pen& pen) {
  return csi.slot == 3 && TrueColour(csi.leading, pen);
}

[[gnu::always_inline]] inline bool AnsiDriver::TrueColour(const unsigned* v, Pen& pen) {
  if (v[0] > 1 || v[1] > 255 || v[2] > 255 || v[3] > 255) return false;
  const std::uint32_t colour =
      ExactColour(static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]),
                  static_cast<std::uint8_t>(v[3]));
  (v[0] == 1 ? pen.fg : pen.bg) = colour;
  return true;
}

// One pass over the bytes, with the hot state (cursor, attribute) in locals for the whole call;
// the members take it back at the end. Ground state reads text and every sequence of the
// common shape that lies whole in the input (nearly all of a picture) without going round
// this loop; the other states read a sequence byte by byte, when it is cut by the end of the
// input or of an unusual shape.
std::size_t AnsiDriver::Feed(std::span<const std::uint8_t> bytes) {
  return modern_ ? FeedIn<true>(bytes) : FeedIn<false>(bytes);
}

template <bool kModern>
std::size_t AnsiDriver::FeedIn(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  State state = state_;
  Pen pen{nullptr, screen_.cursor.row, screen_.cursor.col, attr_, fg_, bg_};
  pen.line = Line(pen.row);
  Csi csi = csi_;

  // Every state stops at a TAB, before it.
  while (p != end && *p != kTab) {
    switch (state) {
      case State::kGround:
        if (!Ground<kModern>(p, end, pen)) break;
        state = State::kEscape;
        [[fallthrough]];
      case State::kEscape:
        if (p == end) break;
        if (*p != '[') {
          // The ESC is dropped and the byte is handled as text (so ESC ESC [ starts a sequence).
          state = State::kGround;
          break;
        }
        ++p;
        StartSequence<kModern>(csi, pen);
        state = State::kCsiParam;
        [[fallthrough]];
      case State::kCsiParam:
        while (p != end && *p != kTab) {
          const std::uint8_t b = *p++;
          if (IsDigit(b)) {
            csi.value = csi.value * 10 + (b - '0');
            if constexpr (kModern) csi.raw = std::min(csi.raw * 10 + (b - '0'), 65535u);
            continue;
          }
          if (b == ';' || (kModern && b == ':')) {
            CompleteParam<kModern>(csi);
            csi.value = 0;
            if constexpr (kModern) {
              csi.raw = 0;
              csi.sub = b == ':';
            }
            continue;
          }
          if (b == '=' || b == '?') continue;  // ignored anywhere, so ESC[?7h is ESC[7h
          if (b == '"' || b == '\'') {
            quote_ = b;
            state = State::kCsiQuoted;
            break;
          }
          FinishSequence<kModern>(csi);
          state = State::kGround;
          if constexpr (kModern) {
            if (b == 't' && TrueColourSequence(csi, pen)) break;
          }
          if (!Command<kModern>(pen, b, first_, second_, csi.sgr_attr, csi.sgr_fg, csi.sgr_bg)) {
            pen = Text<kModern>(pen, b);
          }
          break;
        }
        break;
      case State::kCsiQuoted: {
        const std::uint8_t b = *p++;
        if (b == quote_) {
          state = State::kCsiParam;
        } else if (b == 0x18 || b == 0x1A) {
          // CAN and SUB end even a quoted string, so no file can stall drawing.
          state = State::kGround;
          pen = Text<kModern>(pen, b);
        } else {
          QuotedParam(csi, b);  // each byte of the string is one parameter
          csi.value = 0;
        }
        break;
      }
    }
  }
  state_ = state;
  screen_.cursor.row = pen.row;
  screen_.cursor.col = pen.col;
  attr_ = pen.attr;
  fg_ = pen.fg;
  bg_ = pen.bg;
  csi_ = csi;
  return static_cast<std::size_t>(p - bytes.data());
}

// Ground state: text, and the sequences read in one go. Returns true at an ESC (taken) whose
// sequence the states must read, false at the end of the input. With --modern, while the pen
// has no exact colour, every glyph, control and DOS sequence does exactly what it does
// without the option: DOS's loop runs, watching for the sequences that --modern reads
// otherwise (see QuickSequence), and hands each of those to the modern loop, which keeps
// them until text is drawn with no exact colour again.
template <bool kModern>
[[gnu::always_inline]] inline bool AnsiDriver::Ground(const std::uint8_t*& input,
                                                      const std::uint8_t* end, Pen& pen) {
  if constexpr (!kModern) {
    return GroundLoop<false, false>(input, end, pen) == GroundStop::kEscape;
  } else {
    GroundStop stop =
        (pen.fg | pen.bg) == 0 ? GroundLoop<false, true>(input, end, pen) : GroundStop::kModern;
    for (;;) {
      if (stop == GroundStop::kEnd) return false;
      if (stop == GroundStop::kEscape) return true;
      stop = stop == GroundStop::kModern ? GroundLoop<true, false>(input, end, pen)
                                         : GroundLoop<false, true>(input, end, pen);
    }
  }
}

// The loop of ground state. Not inlined, so that the pen, the input pointer and the tables
// stay in registers here: nothing that is not inlined sees the pen's address. `kWatch`
// (--modern, no exact colour): the DOS reading, which stops at the sequences --modern reads
// otherwise. `kModern`: the modern reading, which stops at text drawn with no exact colour.
template <bool kModern, bool kWatch>
[[gnu::noinline]] AnsiDriver::GroundStop AnsiDriver::GroundLoop(const std::uint8_t*& input,
                                                                const std::uint8_t* end,
                                                                Pen& pen_io) {
  const std::uint8_t* p = input;
  Pen pen = pen_io;
  // The tables through one register, which the compiler would otherwise make again for each.
  const GroundTables* tables = &kTables;
  asm("" : "+r"(tables));
  const GroundTables& t = *tables;
  // Where the pen goes back, needed only on the way out: kept in memory, so that the loop has
  // the register for the pen itself.
  Pen* out = &pen_io;
  const std::uint8_t** in = &input;
  asm("" : "+m"(out), "+m"(in));
  // Before this, a sequence of the common shape and a scan of a run's bytes lie whole in the
  // input: nothing in the first loop tests for its end. Without --modern, the last bytes
  // (fewer than kQuickSpan) then go round the same loop once more, from a copy padded with a
  // byte that ends no sequence, so that only a sequence cut by the end is left to the states;
  // `from` is where the copy was taken. The modern readings have no register to spare in the
  // loop for it, and leave the last bytes to the states.
  const std::uint8_t* quick_end = end - p > kQuickSpan ? end - kQuickSpan : p;
  std::uint8_t padded[2 * kQuickSpan + 2];
  const std::uint8_t* from = nullptr;
  asm("" : "+m"(from));
  const auto in_input = [&](const std::uint8_t* at) { return from ? from + (at - padded) : at; };
  for (;;) {
    while (p < quick_end) {
      // ESC [ first, both bytes in one test: sequences outnumber runs of text two to one in
      // pictures.
      std::uint16_t pair;
      std::memcpy(&pair, p, sizeof pair);
      if (pair != kCsiIntroducer) {
        if constexpr (kModern) {
          if ((pen.fg | pen.bg) == 0) {
            *in = in_input(p);
            *out = pen;
            return GroundStop::kPlain;
          }
        }
        const std::uint8_t b = *p;
        if (t.special[b]) {
          // An ESC of no sequence of the common shape, or a TAB for the caller.
          if (b == kEsc || b == kTab) break;
          Control<kModern>(pen, b);
          ++p;
        } else if (t.special[p[1]]) {
          DrawGlyph<kModern>(*p++, pen);  // a glyph alone: half of all runs
        } else {
          p = DrawRun<kModern, true>(p, quick_end, pen, t);
        }
        continue;
      }
      if (p[2] == 's') {  // SCP, the most common sequence of all in some pictures
        Save(pen);
        p = PastRepeatedSaves(p + 3, quick_end);
        continue;
      }
      const std::uint8_t* next;
      if constexpr (kModern) {
        next = (pen.fg | pen.bg) != 0 ? QuickSequence<true, true>(p + 2, pen, t)
                                      : QuickSequence<true, false>(p + 2, pen, t);
      } else {
        next = QuickDosSequence<kWatch>(p + 2, pen, t);
      }
      if (next == nullptr) {
        if constexpr (kWatch) {
          *in = in_input(p);
          *out = pen;
          return GroundStop::kModern;
        }
        break;
      }
      p = next;
    }
    // Stopped at an ESC for the states, or done.
    if (kModern || kWatch || p < quick_end || from != nullptr || p == end) break;
    const auto rest = static_cast<std::size_t>(end - p);
    std::memcpy(padded, p, rest);
    std::memset(padded + rest, kNoFinal, sizeof padded - rest);
    from = p;
    p = padded;
    quick_end = padded + rest;
  }
  p = in_input(p);
  // The last bytes: text and controls here, every sequence in the states.
  while (p != end && *p != kEsc && *p != kTab) {
    if (t.special[*p]) {
      Control<kModern>(pen, *p++);
    } else if (p + 1 == end || t.special[p[1]]) {
      DrawGlyph<kModern>(*p++, pen);
    } else {
      p = DrawRun<kModern, false>(p, end, pen, t);
    }
  }
  const bool escape = p != end && *p == kEsc;
  if (escape) ++p;  // the ESC, taken
  *in = p;
  *out = pen;
  return escape ? GroundStop::kEscape : GroundStop::kEnd;
}

// The sequence whose parameters start at `q` (after ESC [), read in one go with the values in
// registers: the attribute SGR makes is worked out as each parameter completes, so nothing is
// stored for a parameter. Returns where ground state goes on (at the final byte when that is
// no command, so that it is drawn as text), or null when the states must read the sequence.
// `kExact`: the pen has an exact colour, which SGR parameters may clear or swap; without one,
// --modern only has to look out for the extended colours and ESC[...t.
template <bool kModern, bool kExact>
[[gnu::always_inline]] inline const std::uint8_t* AnsiDriver::QuickSequence(
    const std::uint8_t* const params, Pen& pen, const GroundTables& t) {
  const std::uint8_t* q = params;
  if constexpr (kModern) {
    // ESC[0;R;G;Bt and ESC[1;R;G;Bt first, the sequences of nearly every cell in the pictures
    // that have them; any other shape is read again below.
    if ((q[0] == '0' || q[0] == '1') && q[1] == ';') {
      const std::uint8_t* r = q + 2;
      unsigned four[4] = {q[0] - unsigned{'0'}, 0, 0, 0};
      if (ReadQuickNumber(r, four[1], t) && *r++ == ';' && ReadQuickNumber(r, four[2], t) &&
          *r++ == ';' && ReadQuickNumber(r, four[3], t) && *r++ == 't' && TrueColour(four, pen)) {
        return r;
      }
    }
  }
  std::uint8_t sgr_attr = pen.attr;
  std::uint32_t sgr_fg = 0, sgr_bg = 0;
  if constexpr (kModern) {
    sgr_fg = pen.fg;
    sgr_bg = pen.bg;
  }
  // Each parameter is applied as soon as it is read. With --modern, the extended colours
  // (whose parameters are no SGR of their own) are left to the states.
  unsigned value;
  [[maybe_unused]] std::uint8_t effects = kKeep;  // without kExact: of all the parameters
  const auto read = [&] {
    if (!ReadQuickNumber(q, value, t)) return false;
    const auto n = static_cast<std::uint8_t>(value);
    sgr_attr = static_cast<std::uint8_t>((sgr_attr & t.sgr[n].mask) | t.sgr[n].value);
    if constexpr (kModern) {
      const std::uint8_t effect = t.sgr[n].exact;
      if constexpr (kExact) {
        if (effect != kKeep) {
          if (effect & kExtended) return false;
          ApplyExactEffect(sgr_fg, sgr_bg, n);
        }
      } else {
        effects |= effect;
      }
    }
    return true;
  };
  // --modern: the first four parameters, for ESC[...t (each set before it counts).
  [[maybe_unused]] unsigned leading0 = 0, leading1 = 0, leading2 = 0, leading3 = 0;
  [[maybe_unused]] int count = 1;
  if (!read()) return nullptr;
  const auto first = static_cast<std::uint8_t>(value);
  leading0 = value;
  std::uint8_t second = 0;
  std::uint8_t final_byte = *q++;
  if (final_byte == ';') {
    if (!read()) return nullptr;
    second = static_cast<std::uint8_t>(value);
    leading1 = value;
    if constexpr (kModern) count = 2;
    final_byte = *q++;
    for (int n = 2; final_byte == ';'; ++n) {
      if (n == kQuickParams || !read()) return nullptr;
      if constexpr (kModern) {
        if (n == 2) leading2 = value;
        if (n == 3) leading3 = value;
        count = n + 1;
      }
      final_byte = *q++;
    }
  }
  if constexpr (kModern && !kExact) {
    if (effects & kExtended) return nullptr;
  }
  if (Command<kModern>(pen, final_byte, first, second, sgr_attr, sgr_fg, sgr_bg)) return q;
  if constexpr (kModern) {  // neither is a command
    if (final_byte == 't' && count == 4) {
      const unsigned four[4] = {leading0, leading1, leading2, leading3};
      if (TrueColour(four, pen)) return q;
    }
    if (final_byte == ':') return nullptr;
  }
  if (!t.quick_final[final_byte]) return nullptr;
  return q - 1;  // a final byte that is no command is text, drawn from here like any other
}

// QuickSequence without --modern: the same reading, with each parameter's final byte looked
// at for `;` and `m` before it is looked at for a third digit.
// `kWatch`: the DOS reading for --modern while the pen has no exact colour. SGR 0, 7 and the 16
// colours then change no exact colour, so a sequence does what DOS does unless a parameter's
// low 8 bits are 38 or 48 (an extended colour), a value is past 255, or it ends in `t` or
// `:`. Returns null at those too, for the modern reading to read the sequence again.
template <bool kWatch>
[[gnu::always_inline]] inline const std::uint8_t* AnsiDriver::QuickDosSequence(
    const std::uint8_t* const params, Pen& pen, const GroundTables& t) {
  const std::uint8_t* q = params;
  std::uint8_t sgr_attr = pen.attr;
  unsigned value;
  std::uint8_t after;  // the byte after the parameter
  [[maybe_unused]] std::uint8_t effects = kKeep;
  const auto read = [&] {
    const unsigned pair = q[0] | unsigned{q[1]} << 8;
    value = t.value[pair];
    q += t.length[pair];
    after = *q++;
    if (after != ';' && after != 'm' && IsDigit(after)) [[unlikely]] {
      value = value * 10 + (after - '0');
      after = *q++;
      if (IsDigit(after) || (kWatch && value > 255)) return false;
    }
    const auto n = static_cast<std::uint8_t>(value);
    sgr_attr = static_cast<std::uint8_t>((sgr_attr & t.sgr[n].mask) | t.sgr[n].value);
    if constexpr (kWatch) effects |= t.sgr[n].exact;
    return true;
  };
  // SGR, the end of most sequences, is carried out where its `m` is read.
  const auto sgr = [&]() -> const std::uint8_t* {
    if constexpr (kWatch) {
      if (effects & kExtended) return nullptr;
    }
    pen.attr = sgr_attr;
    return q;
  };
  if (!read()) return nullptr;
  if (after == 'm') return sgr();
  const auto first = static_cast<std::uint8_t>(value);
  std::uint8_t second = 0;
  if (after == ';') {
    if (!read()) return nullptr;
    if (after == 'm') return sgr();
    second = static_cast<std::uint8_t>(value);
    for (int n = 2; after == ';'; ++n) {
      if (n == kQuickParams || !read()) return nullptr;
      if (after == 'm') return sgr();
    }
  }
  if constexpr (kWatch) {
    if (effects & kExtended) return nullptr;
  }
  if (Command<false>(pen, after, first, second, sgr_attr, 0, 0)) return q;
  if constexpr (kWatch) {
    if (after == 't' || after == ':') return nullptr;
  }
  if (!t.quick_final[after]) return nullptr;
  // A final byte that is no command is text: a glyph is drawn here (the `t` of the 24-bit
  // colours of today's art, read as DOS reads them, is one), a control from the loop.
  if (t.special[after]) return q - 1;
  DrawGlyph<false>(after, pen);
  return q;
}

template <bool kModern>
[[gnu::always_inline]] inline void AnsiDriver::DrawGlyph(std::uint8_t b, Pen& pen) {
  std::uint64_t word = b | std::uint64_t{pen.attr} << 8;
  std::uint32_t tail = 0;
  if constexpr (kModern) {
    word |= std::uint64_t{pen.fg} << 32;
    tail = pen.bg;
  }
  StoreCell(pen.line + pen.col, word, tail);
  if (++pen.col == kColumns) {
    if (wrap_) {
      pen.col = 0;
      LineFeed<kModern>(pen);
    } else {
      pen.col = kColumns - 1;
    }
  }
}

// A run of glyphs, one cell each, from `p` (a glyph) up to the end of the row, the input or
// the first byte that is no glyph; returns its end. Immediate wrap, as ANSI.SYS does it:
// writing column 80 moves the cursor on at once, so the bottom-right cell scrolls the screen;
// with wrap off, column 80 is written over.
template <bool kModern, bool kScan>
[[gnu::always_inline]] inline const std::uint8_t* AnsiDriver::DrawRun(const std::uint8_t* p,
                                                                      const std::uint8_t* end,
                                                                      Pen& pen,
                                                                      const GroundTables& t) {
  std::uint64_t attr_bits = std::uint64_t{pen.attr} << 8;
  std::uint32_t tail = 0;
  if constexpr (kModern) {
    attr_bits |= std::uint64_t{pen.fg} << 32;
    tail = pen.bg;
  }
  Cell* const out = pen.line + pen.col;
  const std::ptrdiff_t room = std::min<std::ptrdiff_t>(end - p, kColumns - pen.col);
  // The run's length first. With `kScan` (kControlScan bytes can be read from any byte
  // before `end`), sixteen bytes a step: only a byte below 20h can end the run, and few of
  // those are glyphs.
  std::ptrdiff_t n = 0;
  if constexpr (kScan) {
    for (;;) {
      n += BytesBeforeControl(p + n);
      if (n >= room) {
        n = room;
        break;
      }
      if (t.special[p[n]]) break;
      ++n;  // a glyph below 20h
    }
  } else {
    while (n < room && !t.special[p[n]]) ++n;
  }
  // Then its cells: without exact colours four a turn where the vector unit makes them (the
  // last four written over the turn before where they overlap), else two a turn.
  std::ptrdiff_t i = 0;
#if defined(__SSE2__)
  if (!kModern && n >= 4) {
    Chars attrs;
    std::memset(&attrs, pen.attr, sizeof attrs);
    if (n >= 8) {
      for (; i + 8 < n; i += 8) StoreEightCells(out + i, p + i, attrs);
      StoreEightCells(out + n - 8, p + n - 8, attrs);
    } else {
      if (n > 4) StoreFourCells(out, p, attrs);
      StoreFourCells(out + n - 4, p + n - 4, attrs);
    }
    i = n;
  } else if (!kModern) {
    // One to three cells in three stores, without a loop: the first, the middle and the last
    // (the same cell more than once in the shorter runs).
    const std::ptrdiff_t middle = n >> 1, last = n - 1;
    StoreCell(out, p[0] | attr_bits, tail);
    StoreCell(out + middle, p[middle] | attr_bits, tail);
    StoreCell(out + last, p[last] | attr_bits, tail);
    i = n;
  }
#endif
  for (; i + 2 <= n; i += 2) {
    StoreCell(out + i, p[i] | attr_bits, tail);
    StoreCell(out + i + 1, p[i + 1] | attr_bits, tail);
  }
  if (i < n) StoreCell(out + i, p[i] | attr_bits, tail);
  p += n;
  pen.col += static_cast<int>(n);
  if (pen.col == kColumns) {
    if (wrap_) {
      pen.col = 0;
      LineFeed<kModern>(pen);
    } else {
      pen.col = kColumns - 1;
    }
  }
  return p;
}

template <bool kModern>
[[gnu::always_inline]] inline void AnsiDriver::Control(Pen& pen, std::uint8_t byte) {
  switch (byte) {
    case 0x0D: pen.col = 0; break;
    case 0x0A: LineFeed<kModern>(pen); break;
    case 0x08:
      if (pen.col > 0) --pen.col;
      break;
    case 0x07:
      kit_.Bell();
      pen.line = Line(pen.row);  // whoever heard it may have looked at the screen
      break;
  }
}

// LF keeps the column, unless the option asks for a new line.
template <bool kModern>
[[gnu::always_inline]] inline void AnsiDriver::LineFeed(Pen& pen) {
  if (lf_new_line_) pen.col = 0;
  if (pen.row < kRows - 1) {
    ++pen.row;
    pen.line = Line(pen.row);
  } else {
    pen.line = ScrollUp(Cell{' ', pen.attr, 0, kModern ? pen.fg : 0, kModern ? pen.bg : 0});
  }
}

// A scroll moves no cell (see Screen): the top row, blank in the driver's current
// attribute, becomes the new bottom row.
Cell* AnsiDriver::Line(int row) { return screen_.StoredRow(row); }

Cell* AnsiDriver::ScrollUp(Cell blank) {
  kit_.RowLeavesScreen(std::span<const Cell, kColumns>(screen_.StoredRow(0), kColumns));
  Cell* const leaving = screen_.RollUp();
  Screen::FillRow(leaving, blank);
  return leaving;
}

// One byte as text where a sequence is abandoned: controls act, ESC and the rest are glyphs.
template <bool kModern>
AnsiDriver::Pen AnsiDriver::Text(Pen pen, std::uint8_t byte) {
  if (kTables.special[byte] && byte != kEsc) {
    Control<kModern>(pen, byte);
    return pen;
  }
  if constexpr (kModern) {
    pen.line[pen.col] = Cell{byte, pen.attr, 0, pen.fg, pen.bg};
  } else {
    pen.line[pen.col] = Cell{byte, pen.attr};
  }
  if (pen.col < kColumns - 1) {
    ++pen.col;
  } else if (wrap_) {
    pen.col = 0;
    LineFeed<kModern>(pen);
  }
  return pen;
}

// Carries out the command `final_byte` with the first two parameters (0 when missing) and the
// attribute SGR makes of all of them; false if the byte is no command. The cursor commands
// work on the pen here; the rare rest on the members.
template <bool kModern>
[[gnu::always_inline]] inline bool AnsiDriver::Command(Pen& pen, std::uint8_t final_byte,
                                                       std::uint8_t first, std::uint8_t second,
                                                       std::uint8_t sgr_attr, std::uint32_t sgr_fg,
                                                       std::uint32_t sgr_bg) {
  // SGR and SCP, the commands of pictures, first: the switch costs a jump table.
  if (final_byte == 'm') {
    pen.attr = sgr_attr;
    if constexpr (kModern) {
      pen.fg = sgr_fg;
      pen.bg = sgr_bg;
    }
    return true;
  }
  if (final_byte == 's') {  // SCP: position only
    Save(pen);
    return true;
  }
  switch (final_byte) {
    case 'u':  // RCP: home when nothing was saved
      pen.row = saved_ / kColumns;
      pen.col = saved_ % kColumns;
      pen.line = Line(pen.row);
      break;
    case 'A':  // CUU
      pen.row = std::max(0, pen.row - std::max(1, int{first}));
      pen.line = Line(pen.row);
      break;
    case 'B':  // CUD
      pen.row = std::min(kRows - 1, pen.row + std::max(1, int{first}));
      pen.line = Line(pen.row);
      break;
    case 'C': pen.col = std::min(kColumns - 1, pen.col + std::max(1, int{first})); break;  // CUF
    case 'D': pen.col = std::max(0, pen.col - std::max(1, int{first})); break;             // CUB
    case 'H':  // CUP, HVP: rows past 25 ignore the sequence
    case 'f': {
      const int row = std::max(1, int{first});
      if (row > kRows) break;
      pen.row = row - 1;
      pen.col = std::min(std::max(1, int{second}), kColumns) - 1;
      pen.line = Line(pen.row);
      break;
    }
    case 'J':
    case 'K':
    case 'h':
    case 'l':
      screen_.cursor.row = pen.row;
      screen_.cursor.col = pen.col;
      attr_ = pen.attr;
      fg_ = pen.fg;
      bg_ = pen.bg;
      Dispatch(final_byte, first);
      pen.row = screen_.cursor.row;
      pen.col = screen_.cursor.col;
      pen.line = Line(pen.row);
      break;
    case 'n':  // DSR: no reply, ever (see the file comment)
    case 'p':  // key reassignment: never carried out
    case 'q':  // extended-key mode: nothing to switch here
    case 'R':  // a cursor report typed back: ignored
      break;
    default: return false;
  }
  return true;
}

void AnsiDriver::Dispatch(std::uint8_t final_byte, std::uint8_t first) {
  switch (final_byte) {
    case 'J': EraseDisplay(); break;
    case 'K': EraseLine(); break;
    case 'h': SetMode(first, true); break;
    case 'l': SetMode(first, false); break;
  }
}

void AnsiDriver::EraseDisplay() {
  screen_.Fill(Cell{' ', attr_, 0, fg_, bg_});
  screen_.cursor.row = 0;
  screen_.cursor.col = 0;
}

void AnsiDriver::EraseLine() {
  Screen::FillCells(screen_.StoredRow(screen_.cursor.row) + screen_.cursor.col,
                    kColumns - screen_.cursor.col, Cell{' ', attr_, 0, fg_, bg_});
}

// A video-mode number makes the BIOS clear the screen to 0720h and home the cursor; the
// screen stays 80 x 25 and the viewer's cursor stays hidden.
void AnsiDriver::SetMode(std::uint8_t n, bool set) {
  if (n == 7) {
    wrap_ = set;
  } else if (IsVideoMode(n)) {
    screen_.Fill(Cell{' ', 0x07});
    screen_.cursor.row = 0;
    screen_.cursor.col = 0;
  }
}

}  // namespace korvelan
