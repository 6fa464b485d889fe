// Entry of the load module: its static process and the algorithm object's lifetime.
#pragma once

class TarvellAlgorithm;

// The device module's factory of the one algorithm object.
TarvellAlgorithm* AlgoCreate();

void lm_alg_main();
void LmAlgInit();
