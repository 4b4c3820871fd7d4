// The queue of main-window events both pumps fill and Plat_PollEvent empties.
#include <cstddef>
#include <cstring>

#include "platform/plat.h"
#include "platform/plat_internal.h"

enum { EVENT_QUEUE_SIZE = 256 };

static PlatEvent eventQueue[EVENT_QUEUE_SIZE];
static int eventHead;                        // next to pop
static int eventCount;

void Plat_PushEvent(const PlatEvent *event)
{
    if (eventCount == EVENT_QUEUE_SIZE)
        return;                              // a flood of events loses the newest
    PlatEvent *slot = &eventQueue[(eventHead + eventCount) % EVENT_QUEUE_SIZE];
    // Copy only what the kind uses: the path is large and usually empty.
    std::memcpy(slot, event, offsetof(PlatEvent, path));
    if (event->kind == PLAT_EV_DROP_FILE) {
        size_t n = strnlen(event->path, PLAT_PATH_MAX - 1);
        std::memcpy(slot->path, event->path, n);
        slot->path[n] = 0;
    } else {
        slot->path[0] = 0;
    }
    eventCount++;
}

bool PlatEvents_Pop(PlatEvent *event)
{
    if (eventCount == 0)
        return false;
    const PlatEvent *slot = &eventQueue[eventHead];
    std::memcpy(event, slot, offsetof(PlatEvent, path));
    std::strcpy(event->path, slot->path);
    eventHead = (eventHead + 1) % EVENT_QUEUE_SIZE;
    eventCount--;
    return true;
}

void PlatEvents_Clear(void)
{
    eventHead = 0;
    eventCount = 0;
}
