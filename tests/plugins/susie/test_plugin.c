/* A Susie image plug-in for the tests, in several variants chosen at build time:
 *  TWK_PLUGIN_RAW             decodes "TWKRAW" files: magic, width and height (16-bit little-endian),
 *                             then BGR rows top-down, unpadded
 *  TWK_PLUGIN_ACCEPT_ALL      accepts every file and returns a 1x1 picture (green with
 *                             TWK_PLUGIN_GREEN, else blue); remembers whether the head was all zero
 *  TWK_PLUGIN_BAD_DIB         accepts "BAD:<n>" files and returns malformed bitmap n
 *  TWK_PLUGIN_NO_PICTURE_INFO leaves out GetPictureInfo */
#include "platform/image_plugin/susie_api.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int GetPluginInfo(int infono, char* buf, int buflen)
{
    const char* text = infono == 0 ? "00IN" : "tarnwick test plug-in";
    if (!buf || buflen <= 0) return 0;
    snprintf(buf, (size_t)buflen, "%s", text);
    return (int)strlen(buf);
}

#ifndef TWK_PLUGIN_NO_PICTURE_INFO
EXPORT int GetPictureInfo(const char* buf, intptr_t len, unsigned int flag, SusiePictureInfo* info)
{
    (void)buf, (void)len, (void)flag;
    if (info) memset(info, 0, sizeof *info);
    return 0;
}
#endif

static int MakeDib(int32_t width, int32_t height, uint16_t bpp, uint32_t colours, size_t bitsSize, void** info,
                   void** bits)
{
    SusieBitmapInfoHeader* h = calloc(1, sizeof *h + (size_t)colours * 4);
    *bits = calloc(1, bitsSize ? bitsSize : 1);
    if (!h || !*bits) return 4;
    h->biSize = sizeof *h;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = bpp;
    h->biClrUsed = colours;
    *info = h;
    return 0;
}

#if defined(TWK_PLUGIN_RAW)
EXPORT int IsSupported(const char* filename, void* head)
{
    (void)filename;
    return memcmp(head, "TWKRAW", 6) == 0;
}

EXPORT int GetPicture(const char* buf, intptr_t len, unsigned int flag, void** info, void** bits,
                      SusieProgressCallback progress, intptr_t data)
{
    (void)len, (void)progress, (void)data;
    if (flag != 0) return 2;
    FILE* f = fopen(buf, "rb");
    if (!f) return 6;
    unsigned char hdr[10];
    if (fread(hdr, 1, 10, f) != 10) {
        fclose(f);
        return 1;
    }
    const int w = hdr[6] | (hdr[7] << 8), h = hdr[8] | (hdr[9] << 8);
    const size_t stride = ((size_t)w * 3 + 3) / 4 * 4;
    if (MakeDib(w, h, 24, 0, stride * (size_t)h, info, bits) != 0) {
        fclose(f);
        return 4;
    }
    for (int y = 0; y < h; ++y) {
        unsigned char* row = (unsigned char*)*bits + stride * (size_t)(h - 1 - y); /* bottom-up */
        if (fread(row, 3, (size_t)w, f) != (size_t)w) {
            fclose(f);
            return 1;
        }
    }
    fclose(f);
    return 0;
}
#elif defined(TWK_PLUGIN_ACCEPT_ALL)
static int g_headWasZero = -1;

EXPORT int TestHeadWasZero(void) { return g_headWasZero; }

EXPORT int IsSupported(const char* filename, void* head)
{
    (void)filename;
    const unsigned char* p = head;
    g_headWasZero = 1;
    for (int i = 0; i < 2048; ++i)
        if (p[i]) g_headWasZero = 0;
    return 1;
}

EXPORT int GetPicture(const char* buf, intptr_t len, unsigned int flag, void** info, void** bits,
                      SusieProgressCallback progress, intptr_t data)
{
    (void)buf, (void)len, (void)flag, (void)progress, (void)data;
    if (MakeDib(1, 1, 24, 0, 4, info, bits) != 0) return 4;
    unsigned char* px = *bits;
#ifdef TWK_PLUGIN_GREEN
    px[1] = 0xFF;
#else
    px[0] = 0xFF;
#endif
    return 0;
}
#elif defined(TWK_PLUGIN_BAD_DIB)
EXPORT int IsSupported(const char* filename, void* head)
{
    (void)filename;
    return memcmp(head, "BAD:", 4) == 0;
}

EXPORT int GetPicture(const char* buf, intptr_t len, unsigned int flag, void** info, void** bits,
                      SusieProgressCallback progress, intptr_t data)
{
    (void)len, (void)flag, (void)progress, (void)data;
    FILE* f = fopen(buf, "rb");
    if (!f) return 6;
    char text[16] = {0};
    size_t got = fread(text, 1, sizeof text - 1, f);
    (void)got;
    fclose(f);
    switch (atoi(text + 4)) {
    case 1: return MakeDib(100000, 1, 24, 0, 300000, info, bits);    /* too wide */
    case 2: return MakeDib(4, 4, 7, 0, 64, info, bits);              /* no such bit count */
    case 3: return MakeDib(64, 64, 24, 0, 64 * 3, info, bits);       /* bits for one row only */
    case 4: {                                                        /* header size too small */
        int r = MakeDib(1, 1, 24, 0, 4, info, bits);
        ((SusieBitmapInfoHeader*)*info)->biSize = 12;
        return r;
    }
    case 5: {                                                        /* colour table beyond the block */
        int r = MakeDib(2, 2, 8, 0, 8, info, bits);
        ((SusieBitmapInfoHeader*)*info)->biClrUsed = 256;
        return r;
    }
    case 6: return MakeDib(1, INT32_MIN, 24, 0, 4, info, bits);      /* height that cannot be negated */
    case 7: return MakeDib(0, 1, 24, 0, 4, info, bits);              /* no width */
    case 8: return MakeDib(65535, 65535, 32, 0, 16, info, bits);     /* too many pixels */
    default: return 1;
    }
}
#endif
