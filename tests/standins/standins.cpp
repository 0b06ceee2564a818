// Keeps the stand-in library non-empty when every real source is present.
namespace kova::standins {
int present = 0;
}
