#pragma once

// Files compiled into the program (see cmake/EmbedBinary.cmake).
extern "C" const char corvane_RubikBoldItalic_goo_ttf[];
extern "C" const int corvane_RubikBoldItalic_goo_ttfSize;

namespace BinaryData
{
    inline const char* const RubikBoldItalic_goo_ttf = corvane_RubikBoldItalic_goo_ttf;
    inline const int& RubikBoldItalic_goo_ttfSize = corvane_RubikBoldItalic_goo_ttfSize;
}
