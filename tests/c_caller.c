/* Catches a header that a C compiler cannot take, and a library that needs
 * the C++ runtime to link: this C program uses the library through its
 * headers, and exits with the count of failed checks. */
#include "bintree.h"
#include "numbers.h"
#include "stack.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int compareWords(const void *a, const void *b)
{
    return strcmp((const char *)a, (const char *)b);
}

int main(void)
{
    static const char *const words[] = {"pear", "apple", "fig", "apple", "plum"};
    static const char *const sorted[] = {"apple", "fig", "pear", "plum"};
    TreeNode *root = NULL;
    StackNode *stack = NULL;
    int failures = 0;
    int isDuplicate = 0;
    unsigned int i;
    unsigned int *numbers;
    void *item;

    for (i = 0; i < sizeof words / sizeof *words; ++i) {
        root = addToTree(root, words[i], strlen(words[i]) + 1, compareWords, &isDuplicate);
        if (isDuplicate != (i == 3)) {
            ++failures;
        }
    }
    if (treeSize(root) != 4) {
        ++failures;
    }
    i = 0;
    for (item = nextTreeData(root); item != NULL; item = nextTreeData(NULL)) {
        if (i >= 4 || strcmp((const char *)item, sorted[i]) != 0) {
            ++failures;
        }
        stack = push(stack, item);
        ++i;
    }
    /* The stack hands the words back in reverse. */
    while (stack != NULL) {
        --i;
        if (strcmp((const char *)top(stack), sorted[i]) != 0) {
            ++failures;
        }
        stack = pop(stack);
    }
    clearTree(root);

    numbers = createNumbers(10);
    if (numbers == NULL || getDuplicate(numbers, 10) == 0) {
        ++failures;
    }
    free(numbers);

    printf("%d failed\n", failures);
    return failures;
}
