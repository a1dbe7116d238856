#pragma once
/* The function contract of Susie image plug-ins as this program loads them: ELF shared objects named
 * "*.spi" that export these C functions. Texts are UTF-8 file names.
 *
 * Memory handles are blocks from the C library's malloc, handed to the program, which frees them
 * with free() after use; the program measures them with malloc_usable_size, so a plug-in must not
 * allocate them any other way. The picture is a device-independent bitmap: a handle holding a
 * BITMAPINFOHEADER and its colour table, and a handle holding the bottom-up (or, with a negative
 * height, top-down) rows, each padded to 4 bytes.
 *
 * Plain C so that plug-ins can be written against it without the program's headers. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
typedef struct SusieBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} SusieBitmapInfoHeader;

typedef struct SusieRgbQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} SusieRgbQuad;

typedef struct SusiePictureInfo {
    int32_t left, top;
    uint32_t width, height;
    uint16_t x_density, y_density;
    int16_t colorDepth;
    void* hInfo; /* text information handle, or null */
} SusiePictureInfo;
#pragma pack(pop)

typedef int (*SusieProgressCallback)(int num, int denom, intptr_t data);

/* Returns the length of the text written for infono. */
typedef int (*SusieGetPluginInfoFn)(int infono, char* buf, int buflen);
/* Non-zero when the plug-in decodes the file; head points at the first 2048 bytes (zero-filled). */
typedef int (*SusieIsSupportedFn)(const char* filename, void* head);
typedef int (*SusieGetPictureInfoFn)(const char* buf, intptr_t len, unsigned int flag, SusiePictureInfo* info);
/* flag 0: buf names a file and len is the offset into it. 0 is success. */
typedef int (*SusieGetPictureFn)(const char* buf, intptr_t len, unsigned int flag, void** info, void** bits,
                                 SusieProgressCallback progress, intptr_t data);

#define SUSIE_BI_RGB 0u

#ifdef __cplusplus
}
#endif
