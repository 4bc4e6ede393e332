/* The floor for a whole listing: the same 200,000 binary32 products of transmitters 1 to 5 at
   order 99, each formatted into its 74-character row with snprintf and scrolled through an
   80 x 24 character array, with nothing else. */
#include <stdio.h>
#include <string.h>

enum { columns = 80, rows = 24 };

int main(void) {
  static const float mhz[5] = {1, 2, 3, 4, 5};
  static char screen[rows][columns];
  char row[128];
  unsigned long checksum = 0;
  memset(screen, ' ', sizeof screen);
  for (float m = 0; m <= 99; m += 1) {
    for (float n = 0; n <= 99; n += 1) {
      for (int i = 0; i < 5; ++i) {
        for (int j = i + 1; j < 5; ++j) {
          volatile float a = m * mhz[i];
          volatile float b = n * mhz[j];
          const float products[2] = {a + b, a - b};
          for (int k = 0; k < 2; ++k) {
            const float im = products[k] < 0 ? -products[k] : products[k];
            const int length =
                snprintf(row, sizeof row, "  %9.4f %8d      %9.4f %10d      %9.4f %12d", (double)im,
                         (int)m, (double)mhz[i], (int)n, (double)mhz[j], (int)(m + n));
            memmove(screen[0], screen[1], (rows - 1) * columns);
            memset(screen[rows - 1], ' ', columns);
            memcpy(screen[rows - 1], row, length < columns ? (size_t)length : columns);
            checksum += (unsigned char)screen[rows - 1][10];
          }
        }
      }
    }
  }
  printf("%lu %.80s\n", checksum, screen[rows - 1]);
  return 0;
}
