// A reader that records what its device hands it: each value or end marker, each end of a
// packet, and (for a table reader, by the completion rule) the rows of each complete walk.
#pragma once
#include <string>
#include <vector>

#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCDevice.h"

namespace wlantest {

struct Delivered {
    std::string oid;        // "" for an end marker
    std::string requested;  // "" for a Get answer
    std::string text;       // value text
    bool endMarker;
};

class RecReader : public CInterfaceData, public CData {
public:
    RecReader(const COID* table, uint32_t count, CDevCommon* device, bool tableReader, HWND owner = nullptr)
        : CData(table, count, owner, device, tableReader, this), m_table(tableReader)
    {
        if (device)
            RegisterOIDs();
    }

    int Update(const char* oid, const char* requested, const VarValue& value) override
    {
        char text[WLAN_VALUE_TEXT_SIZE];
        xWlanValueText(value, text, sizeof text);
        delivered.push_back({oid ? oid : "", requested ? requested : "", text, !oid});
        return m_table ? m_walk.Update(this, oid, requested, value) : CData::Update(oid, requested, value);
    }
    void UpdateFinished() override
    {
        ++finished;
        if (!m_table || !m_walk.Finished())
            return;
        walks.emplace_back();
        if (RowIterStart()) {
            while (CTableRow* row = RowIterNext()) {
                std::string line = row->textIndex ? row->textIndex : std::to_string(row->intIndex);
                for (uint32_t i = 0; i < row->count; ++i) {
                    char text[WLAN_VALUE_TEXT_SIZE];
                    xWlanValueText(row->values[i], text, sizeof text);
                    line += std::string("|") + text;
                }
                walks.back().push_back(line);
            }
        }
        ClearRows();
    }
    // The value text of a scalar.
    std::string Scalar(uint32_t position) const
    {
        const VarValue* v = GetValue(position);
        char text[WLAN_VALUE_TEXT_SIZE] = "";
        if (v)
            xWlanValueText(*v, text, sizeof text);
        return text;
    }

    std::vector<Delivered> delivered;
    int finished = 0;
    std::vector<std::vector<std::string>> walks;  // rows of each complete walk: index|values...

private:
    bool m_table;
    CWalkRule m_walk;
};

// A table entry with its length filled in.
inline COID Entry(int32_t position, const char* text, int32_t kind, uint32_t period, int32_t indexType = 0)
{
    return COID{position, text, static_cast<int32_t>(std::strlen(text)), kind, period, indexType};
}

}  // namespace wlantest
