// ICC profiles made with lcms2 for the tests: sRGB, a gray profile of a given
// gamma, a wide-gamut RGB profile, and the serialised bytes of any of them.
#pragma once

#include <string>

#include <lcms2.h>

namespace quillery::graphics::test {

inline std::string profile_bytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string out(size, '\0');
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
}

inline std::string srgb_profile() {
    return profile_bytes(cmsCreate_sRGBProfile());
}

inline std::string gray_profile(double gamma, cmsCIExyY white = {0.3457, 0.3585, 1.0}) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE p = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    return profile_bytes(p);
}

// An RGB profile from a white point, primaries and one gamma per channel.
inline std::string rgb_profile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gr, double gg,
                               double gb) {
    cmsToneCurve* curves[3] = {cmsBuildGamma(nullptr, gr), cmsBuildGamma(nullptr, gg),
                               cmsBuildGamma(nullptr, gb)};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    for (cmsToneCurve* c : curves) cmsFreeToneCurve(c);
    return profile_bytes(p);
}

// Adobe RGB (1998)-like: D65, wide green, gamma 2.2.
inline std::string wide_rgb_profile() {
    return rgb_profile({0.3127, 0.3290, 1.0},
                       {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 2.2, 2.2, 2.2);
}

inline std::string lab_profile() {
    return profile_bytes(cmsCreateLab4Profile(nullptr));
}

} // namespace quillery::graphics::test
