// How files write what a curve's keys and ends do: the letters of the extrapolation modes, and which
// keys hold a bias where other keys hold slopes.
#pragma once

#include "fbx/FbxAnimation.h"

#include <utility>

namespace fbx {

inline constexpr std::pair<char, FbxAnimCurve::EExtrapolationType> kExtrapolationLetters[] = {
    {'C', FbxAnimCurve::eConstant},
    {'R', FbxAnimCurve::eRepetition},
    {'A', FbxAnimCurve::eRelativeRepetition},
    {'M', FbxAnimCurve::eMirrorRepetition},
    {'K', FbxAnimCurve::eKeepSlope}};

// An unknown letter holds the end value, as a curve without the record does.
inline FbxAnimCurve::EExtrapolationType extrapolationOfLetter(char letter) {
    for (const auto& [l, type] : kExtrapolationLetters)
        if (l == letter)
            return type;
    return FbxAnimCurve::eConstant;
}

inline char letterOfExtrapolation(FbxAnimCurve::EExtrapolationType type) {
    for (const auto& [letter, t] : kExtrapolationLetters)
        if (t == type)
            return letter;
    return 'C';
}

// A cubic key whose tangents the authoring tool computes: a file keeps its bias (Auto without User or
// TCB) or its tension, continuity and bias (TCB) in the slope slots, and the slopes come from the
// neighbouring keys.
inline bool hasComputedTangents(int flags) {
    using Def = FbxAnimCurveDef;
    return (flags & Def::eInterpolationCubic) &&
           ((flags & Def::eTangentTCB) || ((flags & Def::eTangentAuto) && !(flags & Def::eTangentUser)));
}

} // namespace fbx
