/*
 * Keeps a set of spinner rows in step with a parameter block without any window. CreateCPParamMap
 * copies the row descriptions into a map, which enters itself in the list of live maps and reads
 * its first values. A spinner write is clamped, sent to the block at the interface's current time
 * and followed by Invalidate, which refills the shown values that GetSpinnerValue returns. The
 * block and the interface are borrowed, so they must stay alive while the map uses them.
 */
#include "sdk/ParamMap.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "sdk/ConstructionLog.h"

ParamDimension::~ParamDimension() = default;

namespace {
ParamDimension theDefaultDim;
std::vector<IParamMap*> liveMaps;
}  // namespace

ParamDimension* defaultDim = &theDefaultDim;

ParamUIDesc::ParamUIDesc(int index, EditSpinnerType type, int edit, int spin, float low, float high,
                         float sc, ParamDimension* d)
    : pbIndex(index), spinType(type), idEdit(edit), idSpin(spin), lowLim(low), highLim(high),
      scale(sc), dim(d) {
    RecordConstruction(("ParamUIDesc " + std::to_string(index)).c_str());
}

IParamMap::~IParamMap() = default;

namespace {

bool isIntegerRow(EditSpinnerType t) { return t == EDITTYPE_INT || t == EDITTYPE_POS_INT; }

class HeadlessParamMap final : public IParamMap {
public:
    HeadlessParamMap(const ParamUIDesc* desc, int count, IParamArray* pa, Interface* ip, HINSTANCE inst,
                     int dialog, const char* title, DWORD flags)
        : rows(desc, desc + count), shown(static_cast<std::size_t>(count), 0.0f), block(pa), iface(ip),
          instance(inst), dialogId(dialog), titleText(title ? title : ""), mapFlags(flags) {
        liveMaps.push_back(this);
        // Comes last because it needs the rows, block and interface in place. A row that can't be
        // read keeps its initial 0.
        Invalidate();
    }
    ~HeadlessParamMap() override {
        // Leaves the list so that LiveParamMapAt can't return a deleted map; erasing keeps the
        // others oldest first.
        for (auto it = liveMaps.begin(); it != liveMaps.end(); ++it) {
            if (*it == this) {
                liveMaps.erase(it);
                break;
            }
        }
    }

    void Invalidate() override {
        // Without a block the last shown values stay, also after SetParamBlock(nullptr).
        if (!block) return;
        TimeValue t = iface->GetTime();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            Interval valid = FOREVER;
            if (isIntegerRow(rows[r].spinType)) {
                int v = 0;
                // A failed read keeps the row's earlier value. With a block from
                // CreateParameterBlock, a float parameter of 2.7 shows as 2 in an integer row.
                if (block->GetValue(rows[r].pbIndex, t, v, valid)) shown[r] = static_cast<float>(v);
            } else {
                float v = 0.0f;
                if (block->GetValue(rows[r].pbIndex, t, v, valid)) shown[r] = v;
            }
        }
    }
    void SetParamBlock(IParamArray* pa) override {
        block = pa;
        Invalidate();
    }
    IParamArray* GetParamBlock() override { return block; }
    int NumRows() override { return static_cast<int>(rows.size()); }
    const ParamUIDesc& Row(int row) override { return rows[static_cast<std::size_t>(row)]; }
    int DialogId() override { return dialogId; }
    const char* Title() override { return titleText.c_str(); }
    DWORD Flags() override { return mapFlags; }
    HINSTANCE Instance() override { return instance; }

    BOOL SetSpinnerValue(int idSpin, float value) override {
        int r = rowOf(idSpin);
        // NaN is refused here because it would pass both limit comparisons below unchanged.
        if (r < 0 || !block || std::isnan(value)) return FALSE;
        const ParamUIDesc& row = rows[static_cast<std::size_t>(r)];
        float v = value < row.lowLim ? row.lowLim : (value > row.highLim ? row.highLim : value);
        TimeValue t = iface->GetTime();
        if (isIntegerRow(row.spinType)) {
            // Rounding follows clamping: with limits 0 and 10, 12.7 becomes 10 and 3.5 becomes 4.
            int n = static_cast<int>(std::lround(v));
            block->SetValue(row.pbIndex, t, n);
        } else {
            block->SetValue(row.pbIndex, t, v);
        }
        // Reads back instead of showing v, as the block may convert it and several rows may share
        // a parameter.
        Invalidate();
        return TRUE;
    }

    float GetSpinnerValue(int idSpin) override {
        int r = rowOf(idSpin);
        return r < 0 ? 0.0f : shown[static_cast<std::size_t>(r)];
    }

private:
    // Returns the first match, so of two rows with the same idSpin only the earlier is reached; -1
    // when there is none.
    int rowOf(int idSpin) const {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].idSpin == idSpin) return static_cast<int>(r);
        }
        return -1;
    }

    std::vector<ParamUIDesc> rows;
    std::vector<float> shown;
    IParamArray* block;
    Interface* iface;
    HINSTANCE instance;
    int dialogId;
    std::string titleText;
    DWORD mapFlags;
};

}  // namespace

IParamMap* CreateCPParamMap(ParamUIDesc* desc, int count, IParamArray* pa, Interface* ip, HINSTANCE hInst,
                            char* dlgTemplate, char* title, DWORD flags) {
    if (!desc || count <= 0 || !ip) return nullptr;
    // MAKEINTRESOURCE(101) yields 101 here, while a real pointer, above 65535, gives -1.
    int dialog = IS_INTRESOURCE(dlgTemplate) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(dlgTemplate)) : -1;
    return new (std::nothrow) HeadlessParamMap(desc, count, pa, ip, hInst, dialog, title, flags);
}

void DestroyCPParamMap(IParamMap* m) { delete m; }

int LiveParamMaps() { return static_cast<int>(liveMaps.size()); }

// Indices shift down when an earlier map is destroyed, so a loop that destroys maps has to run
// from the end.
IParamMap* LiveParamMapAt(int i) {
    return i >= 0 && i < LiveParamMaps() ? liveMaps[static_cast<std::size_t>(i)] : nullptr;
}
