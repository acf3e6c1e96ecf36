/* words.c - a C program on the installed duplicateGame library: it sorts
 * the words of its command line in the binary search tree, which also
 * tells it which words came more than once, and prints them backwards
 * from a stack.
 *
 *   $ words pear apple fig apple plum
 *   repeated: apple
 *   sorted: apple fig pear plum
 *   reversed: plum pear fig apple
 */
#include <bintree.h>
#include <stack.h>

#include <stdio.h>
#include <string.h>

static int compareWords(const void *a, const void *b)
{
    return strcmp(a, b);
}

static int outOfMemory(void)
{
    fputs("words: out of memory\n", stderr);
    return 1;
}

int main(int argc, char *argv[])
{
    TreeNode *tree = NULL;
    StackNode *stack = NULL;
    char *word;
    unsigned int walked = 0;
    int i;

    printf("repeated:");
    for (i = 1; i < argc; ++i) {
        /* addToTree leaves isDuplicate alone when it runs out of memory. */
        int isDuplicate = -1;
        tree = addToTree(tree, argv[i], strlen(argv[i]) + 1, compareWords, &isDuplicate);
        if (isDuplicate == -1) {
            clearTree(tree);
            return outOfMemory();
        }
        if (isDuplicate) {
            printf(" %s", argv[i]);
        }
    }

    /* The walk yields the tree's own copies, each word once, in order. */
    printf("\nsorted:");
    for (word = nextTreeData(tree); word != NULL; word = nextTreeData(NULL)) {
        StackNode *grown = push(stack, word);
        if (grown == stack) {
            clearStack(stack);
            clearTree(tree);
            return outOfMemory();
        }
        stack = grown;
        ++walked;
        printf(" %s", word);
    }
    /* A walk that runs out of memory ends early, as if the tree had ended. */
    if (walked != treeSize(tree)) {
        clearStack(stack);
        clearTree(tree);
        return outOfMemory();
    }

    printf("\nreversed:");
    while (top(stack) != NULL) {
        printf(" %s", (char *)top(stack));
        stack = pop(stack);
    }
    printf("\n");

    clearTree(tree);
    return 0;
}
