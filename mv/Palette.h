#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mv
{
// The maker's palette, shared by the look-and-feel, the editor's painting and the product's screen.
inline const juce::Colour kBg { 0xff10131c };    // window background
inline const juce::Colour kPanel { 0xff181d2a }; // panels, button and combo faces
inline const juce::Colour kCyan { 0xff19f0d8 };  // accent: values, arcs, outlines
inline const juce::Colour kCream { 0xfff7ecd2 }; // text, knob pointer
inline const juce::Colour kBlue { 0xff3d8bff };  // switched-on switches

// Accents that recur beside the palette.
inline const juce::Colour kOrange { 0xffff9f43 }; // threshold, gain reduction, hold markers, alerts
inline const juce::Colour kViolet { 0xffc77dff }; // the enhancer
} // namespace mv
