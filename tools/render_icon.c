/* The build step that renders the application icon's PNG sizes from its
 * SVG, through the image loaders of the toolkit's own image library, so that
 * the PNGs of the icon theme and of the program's embedded copy always
 * follow the drawing.
 *
 * Usage: render_icon <icon.svg> <size> <output.png> */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <icon.svg> <size> <output.png>\n", argv[0]);
    return 2;
  }
  int size = atoi(argv[2]);
  if (size <= 0) {
    fprintf(stderr, "%s: not a size\n", argv[2]);
    return 2;
  }
  GError* error = NULL;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
  if (!pixbuf) {
    fprintf(stderr, "%s: %s\n", argv[1], error->message);
    return 1;
  }
  if (gdk_pixbuf_get_width(pixbuf) != size || gdk_pixbuf_get_height(pixbuf) != size) {
    fprintf(stderr, "%s: not square\n", argv[1]);
    return 1;
  }
  if (!gdk_pixbuf_save(pixbuf, argv[3], "png", &error, NULL)) {
    fprintf(stderr, "%s: %s\n", argv[3], error->message);
    remove(argv[3]);
    return 1;
  }
  g_object_unref(pixbuf);
  return 0;
}
