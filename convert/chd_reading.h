// The reading of CHD images, a row of convert/image_readers.h: the layout
// of the image (disc/chd_image.h); the parents that a child image takes
// hunks from, found among the CHD images beside it (or given) by their
// SHA-1 and read alone; the data the hunks decode to, on threads
// (convert/chd_source.h), as the file the tracks lie in.
#pragma once

#include <memory>

#include "convert/image_readers.h"

std::unique_ptr<ImageReading> StartChdReading();
