/* A stand-in for the image library: every entry point the Image objects bind, and all
   but one of the transforms, each noting its call and arguments where the tests read
   them (magick_stub_last). Built three ways: whole, and each lacking one bound entry
   point (STUB_WITHOUT_GET_SIZE, STUB_WITHOUT_BACKGROUND_GET). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

/* Keeps these names findable at run time even if the library is built with hidden visibility as
   the default. */
#define EXPORT __attribute__((visibility("default")))

/* Holds a count and a position but no pixels, which is enough for code that asks how many images
   there are and which one is current. */
typedef struct wand {
  size_t images;
  ssize_t index;
} wand;
typedef struct colour {
  double red, green, blue;
} colour;

/* One buffer for the whole library. Each transform overwrites it, DestroyPixelWand adds to its
   end, and the pointer given to the tests stays the same while the contents change. */
static char last[256];
/* Counts wands made, not wands alive: DestroyMagickWand leaves it alone. */
static int wands_made;

EXPORT const char* magick_stub_last(void) { return last; }
EXPORT int magick_stub_wands(void) { return wands_made; }

EXPORT void* NewMagickWand(void) {
  ++wands_made;
  /* Zeroed memory is the starting state: no images, index 0. */
  return calloc(1, sizeof(wand));
}
EXPORT void* DestroyMagickWand(void* w) {
  free(w);
  return NULL;
}
EXPORT int MagickImportImagePixels(void* w, ssize_t x, ssize_t y, size_t c, size_t r, const char* m, int s,
                                   const void* p) {
  (void)w, (void)x, (void)y, (void)c, (void)r, (void)m, (void)s, (void)p;
  return 1;
}
/* Reports success without writing to p, so the caller's buffer keeps whatever it held. */
EXPORT int MagickExportImagePixels(void* w, ssize_t x, ssize_t y, size_t c, size_t r, const char* m, int s, void* p) {
  (void)w, (void)x, (void)y, (void)c, (void)r, (void)m, (void)s, (void)p;
  return 1;
}
EXPORT int MagickReadImage(void* w, const char* name) {
  (void)w, (void)name;
  /* Reading and writing files both report failure here, since 0 is the library's false. */
  return 0;
}
EXPORT int MagickWriteImage(void* w, const char* name) {
  (void)w, (void)name;
  return 0;
}
EXPORT char* MagickGetImageFormat(void* w) {
  (void)w;
  /* Allocated on the heap because the caller owns the result and hands it back through
     MagickRelinquishMemory, which is a plain free. A string literal would crash there. */
  return strdup("STUB");
}
EXPORT char** MagickQueryFormats(const char* pattern, size_t* count) {
  (void)pattern;
  /* Two separate blocks, the array and its one string; freeing the array does not free the string. */
  char** list = malloc(sizeof(char*));
  list[0] = strdup("STUB");
  *count = 1;
  return list;
}
EXPORT void* MagickRelinquishMemory(void* p) {
  free(p);
  return NULL;
}
#ifndef STUB_WITHOUT_GET_SIZE
EXPORT int MagickGetSize(void* w, size_t* c, size_t* r) {
  (void)w;
  *c = *r = 0;
  return 1;
}
#endif
EXPORT int MagickSetSize(void* w, size_t c, size_t r) {
  (void)w, (void)c, (void)r;
  return 1;
}
/* The size is fixed at 2 rows by 3 columns once the wand holds an image, whatever size
   MagickConstituteImage was given, and 0 by 0 before that. */
EXPORT size_t MagickGetImageHeight(void* w) { return ((wand*)w)->images ? 2 : 0; }
EXPORT size_t MagickGetImageWidth(void* w) { return ((wand*)w)->images ? 3 : 0; }
EXPORT char* MagickGetFilename(void* w) {
  (void)w;
  return strdup("");
}
/* Adds to the count alone; the index stays where it was, and the pixels are not kept. */
EXPORT int MagickConstituteImage(void* w, size_t c, size_t r, const char* m, int s, const void* p) {
  (void)c, (void)r, (void)m, (void)s, (void)p;
  ((wand*)w)->images++;
  return 1;
}
EXPORT ssize_t MagickGetIteratorIndex(void* w) { return ((wand*)w)->index; }
/* Stores any index without comparing it with the number of images. */
EXPORT int MagickSetIteratorIndex(void* w, ssize_t i) {
  ((wand*)w)->index = i;
  return 1;
}
EXPORT size_t MagickGetNumberImages(void* w) { return ((wand*)w)->images; }
EXPORT int MagickRemoveImage(void* w) {
  /* The count is unsigned, so taking one from zero would wrap to a huge number of images. */
  if (((wand*)w)->images) ((wand*)w)->images--;
  return 1;
}
EXPORT int MagickSetImageBackgroundColor(void* w, const void* c) {
  (void)w, (void)c;
  return 1;
}
#ifndef STUB_WITHOUT_BACKGROUND_GET
/* Has to exist for the binding to succeed; the null it returns stands for no colour. */
EXPORT void* MagickGetImageBackgroundColor(void* w) {
  (void)w;
  return NULL;
}
#endif
EXPORT size_t MagickGetImageCompressionQuality(void* w) {
  (void)w;
  return 0;
}
EXPORT int MagickSetImageCompressionQuality(void* w, size_t q) {
  (void)w, (void)q;
  return 1;
}
EXPORT int MagickSetImageFormat(void* w, const char* f) {
  (void)w, (void)f;
  return 1;
}
/* Starts as black, all components 0, until the setters are called. */
EXPORT void* NewPixelWand(void) { return calloc(1, sizeof(colour)); }
EXPORT void PixelSetBlue(void* c, double v) { ((colour*)c)->blue = v; }
EXPORT void PixelSetGreen(void* c, double v) { ((colour*)c)->green = v; }
EXPORT void PixelSetRed(void* c, double v) { ((colour*)c)->red = v; }
EXPORT void* DestroyPixelWand(void* c) {
  colour* k = c;
  /* Adds to the note instead of replacing it, so a transform and the colour it was given can be
     read together, as in "Rotate 1 1 1 90 released 1 1 1". The size passed is what is left of the
     buffer, so a long note is cut short. The components must be read before the free. */
  snprintf(last + strlen(last), sizeof last - strlen(last), " released %g %g %g", k->red, k->green, k->blue);
  free(c);
  return NULL;
}

/* The transforms, each noting its name and arguments (a colour as red green blue). */
#define NOTE(...) (snprintf(last, sizeof last, __VA_ARGS__), 1)
/* NOTE is a comma expression: it writes the text and then yields 1, the library's success. #N
   turns the macro argument into the noted name, so NONE(Flop) defines MagickFlopImage, which notes
   "Flop". */
#define NONE(N) \
  EXPORT int Magick##N##Image(void* w) { return (void)w, NOTE(#N); }
/* For example ONE(Gamma) called with 1.5 notes "Gamma 1.5"; %g drops trailing zeros, so 2.0 is
   noted as "2". */
#define ONE(N) \
  EXPORT int Magick##N##Image(void* w, double a) { return (void)w, NOTE(#N " %g", a); }
#define TWO(N) \
  EXPORT int Magick##N##Image(void* w, double a, double b) { return (void)w, NOTE(#N " %g %g", a, b); }
#define THREE(N)                                                     \
  EXPORT int Magick##N##Image(void* w, double a, double b, double c) { \
    return (void)w, NOTE(#N " %g %g %g", a, b, c);                   \
  }
/* The pointer is the block NewPixelWand made, so the colour must still be alive during the call. */
#define COLOUR(N)                                                                    \
  EXPORT int Magick##N##Image(void* w, const colour* k) {                            \
    return (void)w, NOTE(#N " %g %g %g", k->red, k->green, k->blue);                 \
  }

/* Flip is the one the library lacks. */
NONE(Despeckle) NONE(Enhance) NONE(Equalize) NONE(Flop) NONE(Magnify) NONE(Minify) NONE(Normalize)
ONE(Implode) ONE(MedianFilter) ONE(Edge) ONE(Gamma) ONE(OilPaint) ONE(RadialBlur) ONE(ReduceNoise)
ONE(Spread) ONE(Threshold) ONE(Solarize)
TWO(Blur) TWO(Charcoal) TWO(Emboss) TWO(GaussianBlur) TWO(Sharpen) TWO(Wave)
THREE(MotionBlur) THREE(Level)
COLOUR(BlackThreshold) COLOUR(WhiteThreshold)

/* Swirl refuses, as the library does what it cannot do. */
EXPORT int MagickSwirlImage(void* w, double a) {
  (void)w;
  /* Notes the call before returning 0, so a test can tell a call that was refused from one that
     was not made. */
  snprintf(last, sizeof last, "Swirl %g refused", a);
  return 0;
}
EXPORT int MagickRotateImage(void* w, const colour* k, double d) {
  return (void)w, NOTE("Rotate %g %g %g %g", k->red, k->green, k->blue, d);
}
EXPORT int MagickShearImage(void* w, const colour* k, double x, double y) {
  return (void)w, NOTE("Shear %g %g %g %g %g", k->red, k->green, k->blue, x, y);
}
/* Offsets are signed and can be negative, hence %zd; the sizes in Scale and Crop are unsigned and
   use %zu. */
EXPORT int MagickRollImage(void* w, ssize_t x, ssize_t y) { return (void)w, NOTE("Roll %zd %zd", x, y); }
EXPORT int MagickScaleImage(void* w, size_t c, size_t r) { return (void)w, NOTE("Scale %zu %zu", c, r); }
EXPORT int MagickCropImage(void* w, size_t c, size_t r, ssize_t x, ssize_t y) {
  return (void)w, NOTE("Crop %zu %zu %zd %zd", c, r, x, y);
}
EXPORT int MagickUnsharpMaskImage(void* w, double a, double b, double c, double d) {
  return (void)w, NOTE("UnsharpMask %g %g %g %g", a, b, c, d);
}
