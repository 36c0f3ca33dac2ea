// engine/startup.cpp: the engine's start-up in the order its parts need each other, for the
// front ends, the bench, the tools, the tests and the fuzzers alike.
#include "engine/engine.h"

#include "book/book.h"
#include "eval/eval.h"
#include "search/search.h"

#include <cstdio>
#include <cstdlib>

void InitEngineTables() {
    InitMoveTables();
    InitEvalTerms();
    InitFullEval();
    SetNnueCode(NNUE_BEST);
    InitHashKeys();
    InitFullSearch();
    NewGame(1);
    ResetSearchLimits();
}

void StartEngine() {
    if (!TryAllocateTable()) {
        fprintf(stderr, "ostrevanglen: a transposition table of %d MB cannot be allocated\n", tt_memory_mb);
        exit(1);
    }
    AllocateBook();
    InitEngineTables();
}
