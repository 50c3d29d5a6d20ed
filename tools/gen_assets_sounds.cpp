// Sound effects, synthesised: knocks of wood from a few damped partials and a
// filtered noise click, tones with soft attacks, and a low rumble for the
// burst. Every sound is normalised well below full scale and fades in and out,
// so nothing clips or clicks. The noise is seeded: the files are reproducible.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <numbers>
#include <vector>

#include "tools/gen_assets.h"

namespace quatrane::tools::gen {

namespace fs = std::filesystem;

namespace {

constexpr int RATE = 44100;
constexpr double RELEASE = 0.006;  // seconds
constexpr double TWO_PI = 2.0 * std::numbers::pi;

using Samples = std::vector<float>;

Samples silence(double seconds) {
  return Samples(static_cast<std::size_t>(seconds * RATE), 0.0f);
}

// A small, seeded noise source.
struct Noise {
  std::uint32_t state = 0x9E3779B9u;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// A sine partial starting at `start` seconds, its frequency gliding from f0 to
// f1, with a short linear attack and an exponential decay of time constant tau.
void add_partial(Samples& s, double start, double f0, double f1, double amp, double attack,
                 double tau, double length) {
  const auto first = static_cast<std::size_t>(start * RATE);
  const auto count = static_cast<std::size_t>(length * RATE);
  double phase = 0.0;
  for (std::size_t i = 0; i < count && first + i < s.size(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double f = f0 + (f1 - f0) * std::min(1.0, t / length);
    phase += TWO_PI * f / RATE;
    // A short release at the end keeps a partial that is cut early from clicking.
    const double release = std::min(1.0, (length - t) / RELEASE);
    const double env = std::min(1.0, t / attack) * std::exp(-t / tau) * release;
    s[first + i] += static_cast<float>(amp * env * std::sin(phase));
  }
}

// A burst of noise through a one-pole low-pass, decaying with tau.
void add_noise(Samples& s, Noise& noise, double start, double cutoff, double amp, double attack,
               double tau, double length) {
  const auto first = static_cast<std::size_t>(start * RATE);
  const auto count = static_cast<std::size_t>(length * RATE);
  const double k = 1.0 - std::exp(-TWO_PI * cutoff / RATE);
  double low = 0.0;
  for (std::size_t i = 0; i < count && first + i < s.size(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    low += k * (noise.next() - low);
    const double release = std::min(1.0, (length - t) / RELEASE);
    const double env = std::min(1.0, t / attack) * std::exp(-t / tau) * release;
    s[first + i] += static_cast<float>(amp * env * low);
  }
}

// A knock of wood on wood: a few inharmonic partials that die fast, and a click.
void add_knock(Samples& s, Noise& noise, double start, double pitch, double weight,
               double amp = 1.0) {
  const double ratios[] = {1.0, 2.32, 4.25, 6.63};
  const double amps[] = {1.0, 0.45, 0.22, 0.10};
  for (int i = 0; i < 4; ++i) {
    const double tau = (0.045 + 0.02 * weight) / (1.0 + i * 0.9);
    add_partial(s, start, pitch * ratios[i], pitch * ratios[i] * 0.985, amp * amps[i], 0.0015, tau,
                tau * 7);
  }
  add_noise(s, noise, start, 2500 + 1500 * (1 - weight), amp * 0.35, 0.0005, 0.006, 0.04);
}

// A bell-like tone for the signals: a fundamental with a few soft overtones.
void add_tone(Samples& s, double start, double freq, double amp, double tau, double length) {
  add_partial(s, start, freq, freq, amp, 0.008, tau, length);
  add_partial(s, start, freq * 2, freq * 2, amp * 0.28, 0.006, tau * 0.6, length);
  add_partial(s, start, freq * 3, freq * 3, amp * 0.10, 0.004, tau * 0.4, length);
}

// Scales the peak to the given level and fades both ends over a few milliseconds.
void finish(Samples& s, float level) {
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::abs(v));
  const float gain = peak > 0 ? level / peak : 0.0f;
  const std::size_t fade_in = RATE / 1000, fade_out = RATE * 8 / 1000;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float g = gain;
    if (i < fade_in) g *= static_cast<float>(i) / fade_in;
    if (s.size() - i <= fade_out) g *= static_cast<float>(s.size() - i - 1) / fade_out;
    s[i] *= g;
  }
}

bool write_wav(const fs::path& file, const Samples& s, std::string& error) {
  std::vector<char> bytes;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
  const auto data_size = static_cast<std::uint32_t>(s.size() * 2);
  tag("RIFF");
  u32(36 + data_size);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(RATE);
  u32(RATE * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(data_size);
  for (float v : s) {
    const long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

struct SoundRecipe {
  const char* file;
  double seconds;
  float level;  // peak, as a share of full scale: the frequent and the tonal sounds are softer
  std::function<void(Samples&, Noise&)> make;
};

std::vector<SoundRecipe> recipes() {
  return {
      // A light, short tick for picking up and pressing.
      {"select.wav", 0.07, 0.50f,
       [](Samples& s, Noise& n) {
         add_partial(s, 0, 1320, 1250, 1.0, 0.002, 0.016, 0.07);
         add_partial(s, 0, 2640, 2500, 0.25, 0.001, 0.008, 0.03);
         add_noise(s, n, 0, 5000, 0.15, 0.0005, 0.003, 0.01);
       }},
      // Each piece sets down with its own weight and pitch.
      {"pawn_move.wav", 0.12, 0.70f, [](Samples& s, Noise& n) { add_knock(s, n, 0, 720, 0.2); }},
      {"knight_move.wav", 0.19, 0.70f,
       [](Samples& s, Noise& n) {  // a hop: a light touch, then the landing
         add_knock(s, n, 0, 760, 0.1, 0.5);
         add_knock(s, n, 0.065, 560, 0.6);
       }},
      {"bishop_move.wav", 0.15, 0.70f,
       [](Samples& s, Noise& n) {  // a short slide before it stops
         add_noise(s, n, 0, 3000, 0.9, 0.012, 0.03, 0.045);
         add_knock(s, n, 0.03, 640, 0.35);
       }},
      {"rook_move.wav", 0.18, 0.70f, [](Samples& s, Noise& n) { add_knock(s, n, 0, 380, 0.9); }},
      {"queen_move.wav", 0.26, 0.70f,
       [](Samples& s, Noise& n) {  // a firm knock with a faint chime
         add_knock(s, n, 0, 500, 0.6);
         add_tone(s, 0.01, 1568, 0.16, 0.08, 0.24);
         add_tone(s, 0.03, 1976, 0.12, 0.07, 0.22);
       }},
      {"king_move.wav", 0.24, 0.70f,
       [](Samples& s, Noise& n) {  // the heaviest, with a low body under it
         add_knock(s, n, 0, 300, 1.0);
         add_partial(s, 0, 150, 140, 0.5, 0.004, 0.06, 0.22);
       }},
      // Two pieces meeting hard, then the taken one knocked aside.
      {"capture.wav", 0.24, 0.72f,
       [](Samples& s, Noise& n) {
         add_knock(s, n, 0, 880, 0.4);
         add_noise(s, n, 0, 4000, 0.5, 0.0005, 0.015, 0.05);
         add_knock(s, n, 0.055, 610, 0.7);
       }},
      // A soft, low "no": two falling tones.
      {"illegal.wav", 0.26, 0.50f,
       [](Samples& s, Noise&) {
         add_tone(s, 0, 233, 1.0, 0.07, 0.12);
         add_tone(s, 0.11, 185, 1.0, 0.08, 0.15);
       }},
      // A rising fifth that asks for attention.
      {"check.wav", 0.30, 0.55f,
       [](Samples& s, Noise&) {
         add_tone(s, 0, 659, 0.9, 0.08, 0.13);
         add_tone(s, 0.12, 988, 1.0, 0.09, 0.18);
       }},
      // A falling minor triad, the last note held.
      {"mate.wav", 0.40, 0.60f,
       [](Samples& s, Noise&) {
         add_tone(s, 0, 587, 0.8, 0.07, 0.12);
         add_tone(s, 0.09, 440, 0.85, 0.08, 0.13);
         add_tone(s, 0.18, 349, 1.0, 0.12, 0.22);
         add_partial(s, 0.18, 175, 175, 0.35, 0.01, 0.12, 0.22);
       }},
      // A deep, round burst: a falling thump under rumbling noise.
      {"boom.wav", 0.40, 0.75f,
       [](Samples& s, Noise& n) {
         add_partial(s, 0, 120, 38, 1.0, 0.004, 0.12, 0.40);
         add_noise(s, n, 0, 700, 3.0, 0.002, 0.10, 0.40);
         add_noise(s, n, 0, 2500, 0.4, 0.001, 0.02, 0.08);
       }},
  };
}

}  // namespace

bool write_sounds(const fs::path& out_dir, std::string& error) {
  for (const SoundRecipe& recipe : recipes()) {
    Samples s = silence(recipe.seconds);
    Noise noise;
    recipe.make(s, noise);
    finish(s, recipe.level);
    if (!write_wav(out_dir / recipe.file, s, error)) return false;
  }
  return true;
}

}  // namespace quatrane::tools::gen
