// NOLINTBEGIN: the floor is kept as written, in the plainest C-style C++,
// so that nothing of the project's own style adds to what it costs.
// clang-format off
// The design's floor for one game: the prompts, number line and verdict of minimalGame.cpp, plus
// the work the design mandates (a draw through a two-block search tree with a comparison through a
// pointer, a qsort of a copy for the duplicate), the character type of the user's locale, and
// reading and printing a ten-line list file, each line once through utf8proc, the Unicode library
// that the game's names need, linked as Debian ships it (a shared library), and each line's time
// once through localtime_r, as a table in the player's own time needs. Nothing else.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <locale.h>
#include <string>
#include <utf8proc.h>
std::string keep = "x";
struct node { void *data; node *left, *right; };
static int cmp(const void *a, const void *b) { int x = *(const int *)a, y = *(const int *)b; return (x > y) - (x < y); }
__attribute__((noinline)) static node *add(node *root, const void *d, size_t n, int (*c)(const void *, const void *), int *dup) {
  node **link = &root;
  while (*link) { int o = c(d, (*link)->data); if (!o) { *dup = 1; return root; } link = o < 0 ? &(*link)->left : &(*link)->right; }
  node *x = (node *)malloc(sizeof *x); x->data = malloc(n); memcpy(x->data, d, n); x->left = x->right = 0; *link = x; *dup = 0;
  return root;
}
static void clear(node *r) { while (r) { if (r->left) { node *l = r->left; r->left = l->right; l->right = r; r = l; } else { node *n = r->right; free(r->data); free(r); r = n; } } }
int main(int argc, char **argv) {
  setlocale(LC_CTYPE, "");
  unsigned n = 0, g = 0;
  if (argc != 2) return 1;
  fputs("Wie viele Zahlen sollen gezeigt werden: ", stdout); fflush(stdout);
  if (scanf("%u", &n) != 1) return 1;
  unsigned *a = (unsigned *)malloc(n * sizeof *a);
  srand((unsigned)time(NULL));
  node *t = 0; unsigned f = 0;
  while (f < n - 1) { unsigned v = (unsigned)rand() % (2 * n) + 1; int d = 0; t = add(t, &v, sizeof v, cmp, &d); if (!d) a[f++] = v; }
  unsigned di = (unsigned)rand() % (n - 1), ci = (unsigned)rand() % n; a[n - 1] = a[di]; unsigned s = a[ci]; a[ci] = a[n - 1]; a[n - 1] = s;
  clear(t);
  fputs("Numbers:", stdout);
  for (unsigned i = 0; i < n; i++) printf(" %5d", (int)a[i]);
  fputs("\n", stdout); fflush(stdout);
  fputs("Welche Zahl kommt doppelt vor: ", stdout); fflush(stdout);
  if (scanf("%u", &g) != 1) return 1;
  unsigned *c = (unsigned *)malloc(n * sizeof *c); memcpy(c, a, n * sizeof *c); qsort(c, n, sizeof *c, cmp);
  unsigned dup = 0; for (unsigned i = 0; i + 1 < n; i++) if (c[i] == c[i + 1]) { dup = c[i]; break; }
  free(c);
  printf("Leider ist %u nicht korrekt. Richtig waere %u gewesen.\n", g, dup);
  FILE *h = fopen("highscores.txt", "r");
  if (h) { char line[512]; fputs("Bestenliste:\n", stdout); while (fgets(line, sizeof line, h)) { utf8proc_int32_t c = 0; utf8proc_iterate((const utf8proc_uint8_t *)line, -1, &c); time_t when = time(NULL); struct tm local; localtime_r(&when, &local); if (utf8proc_category(c) >= 0 && local.tm_year > 0) fputs(line, stdout); } fclose(h); }
  free(a);
  return 0;
}
// clang-format on
// NOLINTEND
