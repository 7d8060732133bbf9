// A shared library that is not an application module: it lacks the entry the engine looks for.
extern "C" __attribute__((visibility("default"))) int tarvane_some_other_function()
{
    return 0;
}
