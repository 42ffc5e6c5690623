// The reader of NRG images as a row of the readers' table: the one reader
// the window has as well as bin2ISO.
#pragma once

#include <memory>

#include "convert/image_readers.h"

std::unique_ptr<ImageReading> StartNrgReading();

// The window's set: the NRG reader alone, which reads whatever it is given
// as an NRG image, as it is.
ImageReaders NrgImageReader();
