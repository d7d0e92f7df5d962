/*
 * Draws the built-in loadout templates and the game covers as vector shapes on a Canvas and
 * returns them as PNG bytes. A table maps template ids to drawing functions, and both the lookup
 * and the id list read it, so one new entry serves both. Characters share one body and most
 * weapons with a barrel share one parametric shape. Covers take their colours and shapes from a
 * hash of the name. Later shapes cover earlier ones, so the order of the calls is part of each
 * picture.
 */
#include "artwork.h"

#include <cmath>
#include <functional>
#include <map>

#include "image.h"

namespace devserver {

namespace {

constexpr Rgba kInk{214, 222, 235, 255};
constexpr Rgba kShade{150, 162, 184, 255};
constexpr Rgba kAccent{124, 92, 255, 255};

using Points = std::vector<std::pair<double, double>>;

// Draws the figure the three characters share, mirrored around x = 110, the middle of their
// 220-wide canvas. The widths are half-widths: the warrior's shoulder of 46 puts the torso's top
// corners at x = 64 and 156.
void body(Canvas& c, double shoulder, double hip, double leg_gap) {
    const double cx = 110;
    c.fill_ellipse(cx, 27, 19, 22, kInk);     // head
    c.fill_rect(cx - 7, 46, 14, 14, kShade);  // neck
    c.fill_polygon({{cx - shoulder, 84},
                    {cx + shoulder, 84},  // torso
                    {cx + hip, 200},
                    {cx - hip, 200}},
                   kInk);
    c.fill_ellipse(cx - shoulder + 6, 90, 16, 14, kShade);  // shoulders
    c.fill_ellipse(cx + shoulder - 6, 90, 16, 14, kShade);
    c.line(cx - shoulder + 2, 92, cx - shoulder - 14, 180, 18, kInk);  // arms
    c.line(cx + shoulder - 2, 92, cx + shoulder + 14, 180, 18, kInk);
    c.fill_ellipse(cx - shoulder - 14, 170, 11, 11, kShade);  // hands
    c.fill_ellipse(cx + shoulder + 14, 170, 11, 11, kShade);
    c.fill_rect(cx - hip, 124, hip * 2, 12, kAccent);            // belt
    c.line(cx - leg_gap, 200, cx - leg_gap - 6, 296, 26, kInk);  // legs
    c.line(cx + leg_gap, 200, cx + leg_gap + 6, 296, 26, kInk);
    // The offsets differ because a rectangle is placed by its left edge: each boot is 34 wide and
    // reaches 26 outward and 8 inward from its leg's x.
    c.fill_rounded_rect(cx - leg_gap - 26, 284, 34, 22, 6, kShade);  // boots
    c.fill_rounded_rect(cx + leg_gap - 8, 284, 34, 22, 6, kShade);
}

Canvas warrior() {
    Canvas c(220, 320);
    body(c, 46, 34, 18);
    c.fill_polygon({{88, 18}, {132, 18}, {128, 40}, {92, 40}}, kShade);  // helm
    c.fill_rect(104, 24, 12, 4, kAccent);
    // Wider than the body's own shoulders at x = 70 and 150, and drawn over them so that they
    // disappear underneath.
    c.fill_ellipse(62, 88, 24, 18, kShade);  // pauldrons
    c.fill_ellipse(158, 88, 24, 18, kShade);
    return c;
}

Canvas mage() {
    Canvas c(220, 320);
    body(c, 36, 30, 14);
    // Has to follow body(): it hides the belt and most of the legs, and since it ends at y = 300
    // the boots, which reach 306, still show below it.
    c.fill_polygon({{74, 120}, {146, 120}, {176, 300}, {44, 300}}, kInk);  // robe
    c.fill_polygon({{110, 0}, {136, 26}, {84, 26}}, kAccent);              // hat
    c.fill_rect(76, 24, 68, 6, kShade);
    return c;
}

Canvas ranger() {
    Canvas c(220, 320);
    // Drawn before the body so that it hangs behind the figure.
    c.fill_polygon({{78, 70}, {142, 70}, {166, 250}, {54, 250}}, kShade);  // cape
    body(c, 38, 28, 16);
    c.fill_polygon({{84, 34}, {110, 0}, {136, 34}, {128, 50}, {92, 50}}, kShade);  // hood
    c.line(150, 70, 72, 190, 6, kAccent);                                          // quiver strap
    return c;
}

// A firearm on a 480 by 200 canvas, pointing left; parameters set the proportions.
Canvas firearm(double barrel, double stock, double magazine, bool big_optic, bool pump) {
    Canvas c(480, 200);
    // The other parts are placed relative to the receiver, which spans x = 200 to 320. The barrel
    // grows to the left and the stock to the right, so the sniper rifle's 180 and 110 reach x = 20
    // and 430, inside the canvas.
    const double receiver_x = 200, receiver_w = 120;
    c.fill_rect(receiver_x - barrel, 84, barrel, 12, kInk);  // barrel
    c.fill_rect(20, 80, 16, 20, kShade);                     // muzzle
    c.fill_rounded_rect(receiver_x, 72, receiver_w, 38, 6, kInk);
    // The pump starts 110 left of the receiver, so it needs a barrel at least that long to lie on;
    // the shotgun's is 150.
    if (pump)
        c.fill_rounded_rect(receiver_x - 110, 96, 70, 16, 5, kShade);
    c.fill_rounded_rect(receiver_x - 60, 98, 40, 10, 3, kAccent);  // laser/light
    // The length also sets the slant: the bottom edge shifts right by 0.3 of it. For the smg, 60
    // puts the bottom at y = 170 and shifts it by 18.
    c.fill_polygon({{receiver_x + 40, 110},
                    {receiver_x + 40 + 26, 110},
                    {receiver_x + 40 + 20 + magazine * 0.3, 110 + magazine},
                    {receiver_x + 40 + magazine * 0.3 - 6, 110 + magazine}},
                   kShade);  // magazine
    c.fill_polygon({{receiver_x + 90, 110},
                    {receiver_x + 112, 110},
                    {receiver_x + 124, 160},
                    {receiver_x + 100, 160}},
                   kInk);  // grip
    // Zero leaves the stock out, as the pistol does.
    if (stock > 0)
        c.fill_polygon({{receiver_x + receiver_w, 76},
                        {receiver_x + receiver_w + stock, 70},
                        {receiver_x + receiver_w + stock, 124},
                        {receiver_x + receiver_w, 104}},
                       kInk);  // stock
    double optic_w = big_optic ? 110 : 44;
    c.fill_rounded_rect(receiver_x + 20, big_optic ? 44 : 56, optic_w, big_optic ? 24 : 16, 8,
                        kShade);
    // A mount that joins optic and receiver: the big optic ends at y = 68 and the receiver starts
    // at 72, and this covers 66 to 74.
    c.fill_rect(receiver_x + 30, 66, 10, 8, kShade);
    return c;
}

Canvas sword() {
    Canvas c(200, 200);
    c.fill_polygon({{160, 20}, {176, 24}, {80, 130}, {68, 122}}, kInk);  // blade
    c.line(52, 106, 96, 150, 10, kAccent);                               // guard
    c.line(70, 130, 36, 164, 12, kShade);                                // grip
    c.fill_ellipse(32, 168, 9, 9, kAccent);                              // pommel
    return c;
}

Canvas spear() {
    Canvas c(200, 200);
    c.line(30, 180, 160, 40, 8, kShade);
    c.fill_polygon({{150, 36}, {188, 10}, {166, 52}}, kInk);
    c.fill_rect(140, 50, 14, 8, kAccent);
    return c;
}

Canvas shield() {
    Canvas c(200, 200);
    // Goes from the largest disc to the smallest, since the reverse order would bury the inner
    // ones.
    c.fill_ellipse(100, 100, 84, 84, kShade);
    c.fill_ellipse(100, 100, 70, 70, kInk);
    c.fill_ellipse(100, 100, 20, 20, kAccent);
    return c;
}

Canvas bow() {
    Canvas c(200, 200);
    Points arc;
    for (int i = 0; i <= 24; ++i) {
        // Steps the angle from -1.1 to 1.1 radians in 24 parts. The middle point is (140, 100) and
        // both ends lie near x = 102, at about y = 25 and 175.
        double t = -1.1 + 2.2 * i / 24.0;
        arc.push_back({70 + 70 * std::cos(t), 100 + 84 * std::sin(t)});
    }
    // 25 points make 24 segments; the comparison with i + 1 stops before the last point, which has
    // no successor.
    for (size_t i = 0; i + 1 < arc.size(); ++i)
        c.line(arc[i].first, arc[i].second, arc[i + 1].first, arc[i + 1].second, 9, kInk);
    c.line(arc.front().first, arc.front().second, arc.back().first, arc.back().second, 2, kShade);
    c.line(60, 100, 180, 100, 4, kAccent);
    return c;
}

Canvas staff() {
    Canvas c(200, 200);
    c.line(50, 190, 130, 40, 9, kShade);
    c.fill_ellipse(138, 30, 20, 20, kAccent);
    c.fill_ellipse(138, 30, 9, 9, kInk);
    return c;
}

const std::map<std::string, std::function<Canvas()>>& builders() {
    // Built once, on first use. The map keeps its keys sorted, which gives template_ids() a stable
    // alphabetical order.
    static const std::map<std::string, std::function<Canvas()>> table = {
        {"character_warrior", warrior},
        {"character_mage", mage},
        {"character_ranger", ranger},
        {"assault_rifle", [] { return firearm(130, 90, 50, false, false); }},
        {"smg", [] { return firearm(60, 50, 60, false, false); }},
        {"sniper_rifle", [] { return firearm(180, 110, 30, true, false); }},
        {"pistol", [] { return firearm(30, 0, 40, false, false); }},
        {"shotgun", [] { return firearm(150, 100, 20, false, true); }},
        {"sword_longsword", sword},
        {"spear_polearm", spear},
        {"shield_round", shield},
        {"bow_longbow", bow},
        {"staff_magic", staff},
    };
    return table;
}

}  // namespace

std::optional<std::string> template_png(const std::string& template_id) {
    auto found = builders().find(template_id);
    if (found == builders().end())
        return std::nullopt;
    // Each call draws and encodes the picture anew; nothing is cached here.
    return found->second().png();
}

std::vector<std::string> template_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, build] : builders())
        ids.push_back(id);
    return ids;
}

std::string cover_png(const std::string& game_name) {
    uint32_t h = 2166136261u;  // FNV-1a: the same name always gets the same cover
    // The bytes are read as unsigned so that non-ASCII names hash alike whether char is signed or
    // not. The product wraps at 32 bits, as the hash expects.
    for (unsigned char ch : game_name)
        h = (h ^ ch) * 16777619u;
    auto channel = [&](int shift, int low) {
        // The mask keeps the added part between 0 and 95, so even the highest base, 80, ends at
        // 175 and fits a byte.
        return static_cast<uint8_t>(low + ((h >> shift) & 0x5F));
    };
    Rgba top{channel(0, 20), channel(8, 20), channel(16, 40), 255};
    Rgba bottom{channel(4, 60), channel(12, 40), channel(20, 80), 255};
    Canvas c(460, 215);
    c.vertical_gradient(top, bottom);
    int motif = static_cast<int>(h % 3);
    Rgba glow{255, 255, 255, 60};
    for (int i = 0; i < 5; ++i) {
        // Each shape takes its place and size from different shifts of the same hash. The ranges
        // are x 40 to 419, y 30 to 179 and r 18 to 57; the largest shift is 21, below the 32 bits
        // available.
        double x = 40 + ((h >> (i * 3)) % 380);
        double y = 30 + ((h >> (i * 5 + 1)) % 150);
        double r = 18 + ((h >> (i * 2)) % 40);
        if (motif == 0)
            c.fill_ellipse(x, y, r, r, glow);
        else if (motif == 1)
            c.fill_polygon({{x, y - r}, {x + r, y + r}, {x - r, y + r}}, glow);
        else
            c.fill_rounded_rect(x - r, y - r / 2, r * 2, r, 8, glow);
    }
    // Drawn after the shapes so that the band lies over them; 170 + 45 meets the bottom edge at
    // 215.
    c.fill_rect(0, 170, 460, 45, Rgba{0, 0, 0, 90});
    c.fill_rect(24, 188, 120, 8, Rgba{255, 255, 255, 200});
    return c.png();
}

}  // namespace devserver
