/*
 * Pixel arithmetic for premultiplied ARGB images. decodePng and savePng convert between straight
 * RGBA bytes and premultiplied pixels. scaleImage resamples through per-axis tap tables, first
 * along rows into a float buffer and then down columns. blendImage and blendCoverage clip to the
 * target and composite with scalePixel and overPixel, or with an SSE2 row path that repeats the
 * same integer arithmetic. changedBounds compares a finished frame with the previous one so a host
 * can send on only the changed rectangle.
 */
#include "skin/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#if defined(__SSE2__) || (defined(__GNUC__) && defined(__i386__))
#include <cpuid.h>
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skin {

// Negative sizes become 0, and every pixel is replaced by fill, so nothing from the old contents
// survives even when the size is unchanged.
void Image::resize(int w, int h, uint32_t fill) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  pixels.assign(size_t(width) * size_t(height), fill);
}

// Both buffers must hold width * height pixels laid out the same way. Each row is skipped with one
// memcmp when equal; a differing row is then narrowed from both ends.
bool changedBounds(const Image& frame, const uint32_t* previous, PixelBounds* bounds) {
  const size_t width = size_t(std::max(frame.width, 0));
  // The bounds start inverted (left at the full width, right at 0, top at -1) so the first
  // differing row sets them through min and max. A top still negative afterwards means no row
  // differed.
  int top = -1, bottom = -1, left = frame.width, right = 0;
  for (int y = 0; y < frame.height; ++y) {
    const uint32_t* now = frame.pixels.data() + size_t(y) * width;
    const uint32_t* before = previous + size_t(y) * width;
    if (std::memcmp(now, before, width * sizeof(uint32_t)) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    // x1 is exclusive: it walks down from the width until the last differing column is just
    // inside. For example, changes at (5,1) and (2,3) give left 2, right 6, top 1, bottom 3,
    // returned as {2, 1, 6, 4}.
    int x0 = 0, x1 = frame.width;
    while (now[x0] == before[x0]) ++x0;  // the row differs somewhere
    while (now[x1 - 1] == before[x1 - 1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (top < 0) return false;
  *bounds = {left, top, right, bottom + 1};
  return true;
}

namespace {

// Rounded c * a / 255 per colour channel. For example, c = 255 and a = 128 give (32640 + 127) /
// 255 = 128, so a colour channel never exceeds its alpha.
inline uint32_t premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto mul = [a](uint8_t c) { return uint32_t((c * a + 127) / 255); };
  return (uint32_t(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

}  // namespace

bool decodePng(const uint8_t* data, size_t size, Image* out) {
  // The size limit keeps the int cast passed to stb_image from overflowing.
  if (!data || size == 0 || size > size_t(INT32_MAX)) return false;
  int w = 0, h = 0, n = 0;
  // The last argument asks stb_image to expand any PNG colour type to four bytes per pixel, so the
  // loop below can step by 4 whatever the file held.
  stbi_uc* rgba = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
  if (!rgba) return false;
  // resize makes exactly w * h pixels, the same count stb returned, so the loop consumes the whole
  // RGBA buffer.
  out->resize(w, h);
  const stbi_uc* p = rgba;
  for (uint32_t& px : out->pixels) {
    px = premultiply(p[0], p[1], p[2], p[3]);
    p += 4;
  }
  stbi_image_free(rgba);
  return true;
}

bool savePng(const Image& img, const std::string& path) {
  if (img.empty()) return false;
  std::vector<uint8_t> rgba(img.pixels.size() * 4);
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    uint32_t p = img.pixels[i];
    uint32_t a = p >> 24;
    // Undoes premultiplication with rounding and clamps at 255. For example, c = 128 and a = 128
    // give (32640 + 64) / 128 = 255. Fully transparent pixels are written as zero colour.
    auto un = [a](uint32_t c) { return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
    rgba[4 * i + 0] = un((p >> 16) & 0xFF);
    rgba[4 * i + 1] = un((p >> 8) & 0xFF);
    rgba[4 * i + 2] = un(p & 0xFF);
    rgba[4 * i + 3] = uint8_t(a);
  }
  // The stride is width * 4 bytes because rows are tightly packed. stbi_write_png returns 0 on
  // failure.
  return stbi_write_png(path.c_str(), img.width, img.height, 4, rgba.data(), img.width * 4) != 0;
}

namespace {

// For each destination index along one axis: the source span it covers, as
// (first source index, weights). Shrinking averages the covered area;
// enlarging blends the two nearest source samples.
struct Tap {
  int first = 0;
  std::vector<float> weights;
};

// Builds one tap per destination index. The weights of a shrinking tap sum to 1, so flat areas
// keep their value.
std::vector<Tap> axisTaps(int srcLen, int dstLen) {
  std::vector<Tap> taps(static_cast<size_t>(dstLen));
  const double step = double(srcLen) / dstLen;
  for (int d = 0; d < dstLen; ++d) {
    Tap& t = taps[size_t(d)];
    if (step >= 1.0) {
      // Destination d covers source interval [a, b) of length step. Each source sample gets its
      // overlap divided by step. For example, 3 to 2 gives step 1.5: d = 0 takes samples 0 and 1
      // at 0.667 and 0.333, and d = 1 takes samples 1 and 2 at 0.333 and 0.667.
      const double a = d * step, b = std::min<double>(srcLen, a + step);
      t.first = int(a);
      for (int s = t.first; s < srcLen && s < b; ++s)
        t.weights.push_back(float((std::min<double>(s + 1, b) - std::max<double>(s, a)) / step));
    } else {
      // Maps the destination pixel centre back into source coordinates, clamped at 0 on the left.
      // For example, 2 to 4 gives step 0.5, and d = 1 lands at 0.25, giving weights 0.75 and 0.25
      // on samples 0 and 1.
      const double centre = std::max(0.0, (d + 0.5) * step - 0.5);
      t.first = std::min(int(centre), srcLen - 1);
      const float frac = float(centre - t.first);
      t.weights.push_back(1.0f - frac);
      // On the last source sample there is no right neighbour, so only one weight is stored.
      if (t.first + 1 < srcLen) t.weights.push_back(frac);
    }
  }
  return taps;
}

}  // namespace

Image scaleImage(const Image& src, int w, int h) {
  Image dst;
  dst.resize(w, h);
  // A zero-sized source or target returns the transparent w x h image from resize without touching
  // the tap tables, which would otherwise divide by a zero length.
  if (src.empty() || dst.empty()) return dst;
  // Separable: rows first into a float buffer of w x src.height, then columns.
  const std::vector<Tap> xs = axisTaps(src.width, w), ys = axisTaps(src.height, h);
  // mid holds four floats per pixel in the order alpha, red, green, blue, matching the shifts
  // below. It starts at zero because taps accumulate into it.
  std::vector<float> mid(size_t(w) * size_t(src.height) * 4, 0.0f);
  for (int y = 0; y < src.height; ++y) {
    const uint32_t* row = &src.pixels[size_t(y) * size_t(src.width)];
    float* out = &mid[size_t(y) * size_t(w) * 4];
    for (int x = 0; x < w; ++x, out += 4) {
      const Tap& t = xs[size_t(x)];
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const uint32_t p = row[size_t(t.first) + k];
        const float wt = t.weights[k];
        out[0] += wt * float(p >> 24);
        out[1] += wt * float((p >> 16) & 0xFF);
        out[2] += wt * float((p >> 8) & 0xFF);
        out[3] += wt * float(p & 0xFF);
      }
    }
  }
  for (int y = 0; y < h; ++y) {
    const Tap& t = ys[size_t(y)];
    for (int x = 0; x < w; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.weights.size(); ++k) {
        // Column taps index rows of mid, which already has the destination width w.
        const float* in = &mid[(size_t(t.first + int(k)) * size_t(w) + size_t(x)) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * in[c];
      }
      // Rounds to nearest and clamps to 0..255 before converting back to integer channels.
      auto ch = [&](int c) { return uint32_t(std::clamp(acc[c] + 0.5f, 0.0f, 255.0f)); };
      // Premultiplied: no channel may exceed alpha after rounding.
      const uint32_t a = ch(0);
      // Float rounding can push a colour channel a step above alpha, which would break the
      // premultiplied rule the blend arithmetic relies on, so each colour channel is capped at
      // alpha.
      dst.at(x, y) = (a << 24) | (std::min(ch(1), a) << 16) | (std::min(ch(2), a) << 8) | std::min(ch(3), a);
    }
  }
  return dst;
}

namespace {

// One row of "src over dst" at full opacity, the same arithmetic as
// overPixel: most artwork pixels are clear or opaque, and large translucent
// pictures (the banner) go four pixels at a time with SSE2. The 32-bit
// program is built for any x86, so there it asks the processor first.
#if defined(__SSE2__) || (defined(__GNUC__) && defined(__i386__))
#define SKIN_HAS_SSE2_ROWS 1

// Per 16-bit channel: t = c * k; (t + 128 + (t >> 8)) >> 8, exact for 0..255.
__attribute__((target("sse2"))) inline __m128i scaleChannels(__m128i channels, __m128i k) {
  // mullo keeps the low 16 bits, which is enough because 255 * 255 = 65025 fits. For c = k = 255
  // the result is (65025 + 128 + 254) >> 8 = 255.
  const __m128i t = _mm_mullo_epi16(channels, k);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_set1_epi16(0x80)), _mm_srli_epi16(t, 8)), 8);
}

// Blends whole groups of four; returns how many pixels it did.
__attribute__((target("sse2"))) int overRowSse2(uint32_t* d, const uint32_t* s, int n) {
  // full is 255 in each 32-bit lane and serves both as the opaque test and as the base for 255 -
  // alpha.
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i alpha = _mm_srli_epi32(src, 24);
    // All four source alphas are 255, so the source simply replaces the destination.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, full)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), src);
      continue;
    }
    // All four source pixels are zero, so the destination stays as it is.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xFFFF) continue;
    __m128i inv = _mm_sub_epi32(full, alpha);
    inv = _mm_or_si128(inv, _mm_slli_epi32(inv, 16));  // in both 16-bit halves
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    // Unpacking spreads two pixels into eight 16-bit channels. unpacklo_epi32 of inv with itself
    // lines up each pixel's factor with its four channels.
    const __m128i lo = scaleChannels(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(inv, inv));
    const __m128i hi = scaleChannels(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(inv, inv));
    // The packed bytes are added lane by lane without carries between channels. Because src is
    // premultiplied, a channel is at most alpha, so src + dst * (255 - alpha) / 255 stays within
    // 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi8(src, _mm_packus_epi16(lo, hi)));
  }
  // The caller finishes the remaining zero to three pixels with scalar code.
  return i;
}

bool hasSse2() {
#if defined(__SSE2__)
  return true;
#else
  // The CPUID result is computed once, in a function-local static, and reused on every later row.
  static const bool present = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
  }();
  return present;
#endif
}
#endif

void overRow(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(SKIN_HAS_SSE2_ROWS)
  // i is left at the count the vector path blended, so the scalar loop below handles only the
  // tail, or the whole row when SSE2 is absent.
  if (hasSse2()) i = overRowSse2(d, s, n);
#endif
  for (; i < n; ++i) {
    const uint32_t p = s[i], a = p >> 24;
    // Transparent source pixels leave d unchanged, and opaque ones replace it. Only partly
    // transparent pixels pay for the multiply.
    if (a == 255) d[i] = p;
    else if (p != 0) d[i] = p + scalePixel(d[i], 255 - a);
  }
}

}  // namespace

void blendImage(Image& dst, const Image& src, int x, int y, int opacity) {
  if (opacity <= 0) return;
  // Opacity above 255 is treated as 255.
  const uint32_t k = uint32_t(std::min(opacity, 255));
  // [x0, x1) x [y0, y1) is src's rectangle clipped to dst, and s and d are offset so both start at
  // its top-left pixel.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + src.width, dst.width), y1 = std::min(y + src.height, dst.height);
  for (int yy = y0; yy < y1; ++yy) {
    const uint32_t* s = &src.pixels[size_t(yy - y) * size_t(src.width) + size_t(x0 - x)];
    uint32_t* d = &dst.pixels[size_t(yy) * size_t(dst.width) + size_t(x0)];
    // At full opacity the row goes through overRow and its vector path. Otherwise each source
    // pixel is first scaled by k/255 and then composited.
    if (k == 255) {
      overRow(d, s, x1 - x0);
      continue;
    }
    for (int xx = x0; xx < x1; ++xx, ++s, ++d) {
      uint32_t p = *s;
      if (p == 0) continue;
      *d = overPixel(*d, scalePixel(p, k));
    }
  }
}

void blendCoverage(Image& dst, const uint8_t* mask, int maskW, int maskH, int x, int y,
                   uint32_t argb, int opacity, int clipX0, int clipY0, int clipX1, int clipY1) {
  // The colour's alpha is multiplied by the clamped opacity with rounding. For example, alpha 255
  // and opacity 128 give 128. A result of 0 draws nothing.
  const uint32_t a = ((argb >> 24) * uint32_t(std::clamp(opacity, 0, 255)) + 127) / 255;
  if (a == 0) return;
  // The colour is premultiplied once. Each mask byte then scales the whole pixel, which keeps it
  // premultiplied.
  const uint32_t solid = premultiply(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(a));
  // Three limits are intersected: the mask's own rectangle, the target image and the caller's clip
  // rectangle.
  const int x0 = std::max({x, 0, clipX0}), y0 = std::max({y, 0, clipY0});
  const int x1 = std::min({x + maskW, dst.width, clipX1}), y1 = std::min({y + maskH, dst.height, clipY1});
  for (int yy = y0; yy < y1; ++yy) {
    const uint8_t* m = mask + size_t(yy - y) * size_t(maskW) + size_t(x0 - x);
    uint32_t* d = &dst.pixels[size_t(yy) * size_t(dst.width) + size_t(x0)];
    for (int xx = x0; xx < x1; ++xx, ++m, ++d) {
      // Zero coverage is skipped, so pixels outside the glyph shapes are never rewritten.
      if (*m == 0) continue;
      *d = overPixel(*d, scalePixel(solid, *m));
    }
  }
}

}  // namespace skin
