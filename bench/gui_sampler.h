// A sampling profiler for the thread that creates it: another thread stops it at a fixed
// period, reads its instruction pointer and the return addresses of its frame-pointer chain,
// and at the end writes each address seen with its counts (as the innermost frame, and in any
// frame), as module+offset with the nearest export of a DLL, then the stacks themselves.
// Built with -fno-omit-frame-pointer and without -s, the program's own addresses turn into
// functions with addr2line.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace benchsample {

// The constructor ties the object to the thread that runs it, so it must be made on the thread to
// be watched. Start launches a second thread whose Loop fills samples_ from the front and advances
// count_ after each sample. Stop ends and joins that thread. Write and ShareIn then read the first
// count_ samples without a lock, so they belong after Stop.
class Sampler {
public:
    Sampler()
    {
        // GetCurrentThread gives a pseudo handle that means whichever thread uses it; the
        // duplicate is a real handle that still names this thread when the sampling thread uses
        // it.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread_,
                        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, 0);
        // Windows 8 and later; the program is built for 7
        using Limits = void(WINAPI*)(PULONG_PTR, PULONG_PTR);
        auto limits = reinterpret_cast<Limits>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentThreadStackLimits")));
        ULONG_PTR low = 0;
        // Without the function stackHigh_ stays 0, the walk in Loop takes no step, and a sample
        // holds the instruction pointer alone.
        if (limits)
            limits(&low, &stackHigh_);
    }
    ~Sampler()
    {
        // The sampling thread uses thread_ and samples_, so it must have ended before either goes
        // away.
        Stop();
        CloseHandle(thread_);
    }
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Nothing is allocated while the watched thread stands: it may hold the heap's lock.
    void Start(DWORD periodMs, size_t maxSamples = 50000)
    {
        // All slots are made here, so Loop only overwrites existing ones. In a 32-bit build a slot
        // takes 4 + 40 * 4 = 164 bytes, about 8 MB for 50,000 samples.
        samples_.assign(maxSamples, Frames());
        count_ = 0;
        period_ = periodMs;
        stop_ = false;
        sampler_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }

    void Stop()
    {
        // Not started or already stopped: nothing to do, which lets the destructor follow an
        // explicit Stop.
        if (!sampler_)
            return;
        stop_ = true;
        WaitForSingleObject(sampler_, INFINITE);
        CloseHandle(sampler_);
        sampler_ = nullptr;
    }

    void Write(const char* path) const
    {
        FILE* f = std::fopen(path, "w");
        if (!f)
            return;
        std::map<uintptr_t, long> self, total;
        for (size_t k = 0; k < count_; ++k) {
            const Frames& s = samples_[k];
            // The thread's context could not be read; the sample still counts in the "samples"
            // line.
            if (s.n == 0)
                continue;
            ++self[s.at[0]];
            for (int i = 0; i < s.n; ++i) {
                bool seen = false;
                // A recursive function counts once per sample: for the stack A B A, total gains
                // one for A and one for B, and self one for A.
                for (int j = 0; j < i && !seen; ++j)
                    seen = s.at[j] == s.at[i];
                if (!seen)
                    ++total[s.at[i]];
            }
        }
        std::fprintf(f, "samples %zu\n", count_);
        for (const auto& e : total) {
            auto own = self.find(e.first);
            std::fprintf(f, "A %08lx %ld %ld %s\n", static_cast<unsigned long>(e.first),
                         own == self.end() ? 0L : own->second, e.second, Where(e.first).c_str());
        }
        for (size_t k = 0; k < count_; ++k) {
            std::fprintf(f, "S");
            for (int i = 0; i < samples_[k].n; ++i)
                std::fprintf(f, " %08lx", static_cast<unsigned long>(samples_[k].at[i]));
            std::fprintf(f, "\n");
        }
        std::fclose(f);
    }

    // The share of the samples with a frame in the named export (nearest export of a DLL
    // address, as Write names it). After Stop.
    double ShareIn(const char* exportName) const
    {
        // Remembers the answer per address, as Where scans a whole export table and the same
        // addresses recur across samples.
        std::map<uintptr_t, bool> in;
        size_t hits = 0;
        for (size_t k = 0; k < count_; ++k) {
            const Frames& s = samples_[k];
            bool hit = false;
            for (int i = 0; i < s.n && !hit; ++i) {
                auto at = in.find(s.at[i]);
                if (at == in.end()) {
                    std::string where = Where(s.at[i]);
                    size_t space = where.find(' ');
                    bool named = space != std::string::npos && where.compare(space + 1, std::strlen(exportName), exportName) == 0;
                    at = in.emplace(s.at[i], named).first;
                }
                hit = at->second;
            }
            hits += hit;
        }
        return count_ ? static_cast<double>(hits) / static_cast<double>(count_) : 0.0;
    }

private:
    struct Frames {
        static constexpr int kMax = 40;
        int n = 0;
        // Only the first n entries are set: the instruction pointer, then return addresses from
        // the inside out.
        uintptr_t at[kMax];
    };

    static DWORD WINAPI Run(LPVOID self)
    {
        static_cast<Sampler*>(self)->Loop();
        return 0;
    }

    void Loop()
    {
        while (!stop_ && count_ < samples_.size()) {
            Sleep(period_);
            // A failed suspend uses up no slot; the loop sleeps and tries again.
            if (SuspendThread(thread_) == static_cast<DWORD>(-1))
                continue;
            CONTEXT c = {};
            // Both groups are needed: on x64 Rip and Rsp belong to the control registers, Rbp to
            // the integer ones.
            c.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
            Frames& frames = samples_[count_];
            frames.n = 0;
            if (GetThreadContext(thread_, &c)) {
#ifdef _WIN64
                const uintptr_t ip = c.Rip, fp = c.Rbp, sp = c.Rsp;
#else
                const uintptr_t ip = c.Eip, fp = c.Ebp, sp = c.Esp;
#endif
                frames.at[frames.n++] = ip;
                // frames lie between the stack pointer and the stack's base
                for (uintptr_t bp = fp; frames.n < Frames::kMax && bp >= sp && bp + 2 * sizeof(uintptr_t) <= stackHigh_ &&
                                        (bp & (sizeof(uintptr_t) - 1)) == 0;) {
                    // A frame starts with the caller's saved frame pointer, followed by the return
                    // address. The loop's range and alignment checks come before this read because
                    // code may use the register for other data.
                    const uintptr_t* p = reinterpret_cast<const uintptr_t*>(bp);
                    frames.at[frames.n++] = p[1];
                    // The stack grows down, so a caller's frame lies higher; a link that does not
                    // climb ends the walk and cannot make it circle.
                    if (p[0] <= bp)
                        break;
                    bp = p[0];
                }
            }
            ResumeThread(thread_);
            ++count_;
        }
    }

    static std::string Where(uintptr_t address)
    {
        HMODULE module = nullptr;
        // The address itself selects the module, and its reference count stays as it was, so no
        // FreeLibrary is due.
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR>(address), &module))
            return "?";
        char name[MAX_PATH] = "";
        GetModuleFileNameA(module, name, sizeof(name));
        const char* base = std::strrchr(name, '\\');
        std::string out = base ? base + 1 : name;
        uintptr_t start = reinterpret_cast<uintptr_t>(module);
        char buf[96];
        std::snprintf(buf, sizeof(buf), "+%lx", static_cast<unsigned long>(address - start));
        out += buf;
        auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(start);
        auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(start + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (dir.VirtualAddress == 0)
            return out;
        auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(start + dir.VirtualAddress);
        auto* functions = reinterpret_cast<const DWORD*>(start + exports->AddressOfFunctions);
        auto* names = reinterpret_cast<const DWORD*>(start + exports->AddressOfNames);
        auto* ordinals = reinterpret_cast<const WORD*>(start + exports->AddressOfNameOrdinals);
        uintptr_t best = 0;
        const char* bestName = nullptr;
        // Names are sorted by text, not address, so all are scanned for the highest start at or
        // below the address. With exports at 1000 and 1400 hex, 1450 becomes the second one +50.
        // The ordinal at a name's index leads to its function.
        for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
            uintptr_t f = start + functions[ordinals[i]];
            if (f <= address && f > best) {
                best = f;
                bestName = reinterpret_cast<const char*>(start + names[i]);
            }
        }
        if (bestName) {
            std::snprintf(buf, sizeof(buf), " %s+%lx", bestName, static_cast<unsigned long>(address - best));
            out += buf;
        }
        return out;
    }

    HANDLE thread_ = nullptr;
    ULONG_PTR stackHigh_ = 0;
    HANDLE sampler_ = nullptr;
    DWORD period_ = 2;
    volatile bool stop_ = false;
    std::vector<Frames> samples_;
    size_t count_ = 0;
};

}  // namespace benchsample
