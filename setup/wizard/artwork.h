// The product artwork compiled into the program, each as a block: a 32-bit little-endian byte
// count followed by the bytes of a PNG file.
#pragma once

#include <wx/image.h>

// The wizard's side picture, 160 x 320.
extern const unsigned char siWizardPicturePng[];
// The same artwork as a BMP, for a wizard whose application provides no picture.
extern const unsigned char siWizardPictureBmp[];
// The window icon ("windowicon"), 48 x 48.
extern const unsigned char siWindowIconPng[];

// Decodes a block; an invalid image when it cannot be decoded.
wxImage siDecodeImageBlock(const unsigned char* block, wxBitmapType type);
