#pragma once

// The compiled-in resources live in a static library, whose registration the
// linker would drop; every executable calls init() once at start.
class Resources
{
public:
    static void init();
};
