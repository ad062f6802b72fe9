/*
 * Turns each deframed piece of a live connection into a LiveFrame: unescaped, framed again for the
 * daily log, stamped with one clock reading and appended, with a second append after making a
 * missing folder. The frame and its spans point into member buffers that the next piece
 * overwrites. reset and drops keep per-connection counts by subtracting the deframer's counts
 * taken at reset. dropNotice builds the framing line and the broken-escape line from those counts.
 */
#include "sources/live_receiver.h"

#include <system_error>

#include "config/app_paths.h"
#include "core/byte_text.h"
#include "core/frame_decoder.h"

namespace orsel {

bool LiveFrame::isTelemetry() const {
    return payload.size() == kFrameLength && command != kTimestampCommand && !brokenEscape;
}

std::string_view LiveFrame::rxTimestamp() const {
    std::string_view text = rxTime.text;
    // Text not ending in " UTC" is returned whole.
    if (text.ends_with(" UTC")) text.remove_suffix(4);
    return text;
}

std::string LiveConsoleLine(const LiveFrame& frame) {
    std::string line;
    line.reserve(40 + 2 * frame.payload.size());
    line.append(frame.rxTimestamp());
    line.append(" | ");
    line.append(std::to_string(frame.payload.size()));
    line.append(" | ");
    AppendHexText(line, frame.payload);
    return line;
}

std::string LiveLogText(const LiveFrame& frame) {
    std::string text = std::to_string(frame.received.size());
    if (frame.log.ok()) return text + " bytes added to " + frame.log.path.string();
    return text + " bytes could not be written to " + frame.log.path.string() + ": " +
           frame.log.error;
}

LiveReceiver::LiveReceiver(std::filesystem::path logFolder, const Clock& clock)
    : m_logFolder(std::move(logFolder)), m_clock(clock) {}

const LiveFrame* LiveReceiver::take(std::span<const std::uint8_t> piece) {
    const bool intact = KissUnescapeInto(piece, m_unescaped);
    // The first byte is the command byte, whatever its value.
    if (m_unescaped.size() < kLiveMinPayload + 1) return nullptr;
    // Reached only with at least 11 unescaped bytes (command plus 10), so broken escapes in short
    // frames are neither counted nor said.
    m_frame.brokenEscape = !intact;
    if (!intact) ++m_brokenEscapes;

    m_received.clear();
    m_received.push_back(kFend);
    m_received.insert(m_received.end(), piece.begin(), piece.end());
    m_received.push_back(kFend);

    m_frame.received = m_received;
    m_frame.payload = std::span<const std::uint8_t>(m_unescaped).subspan(1);
    m_frame.command = m_unescaped[0];
    // One clock reading serves the log's timestamp record and every use of the frame by the
    // handler.
    m_frame.rxTime = ReceptionTimeNow(m_clock);
    m_frame.log = AppendDailyLog(m_logFolder, m_received, m_frame.rxTime);
    std::error_code ec;
    // exists takes an error code, so a failing check returns false instead of throwing; the second
    // append happens only when the first failed and the folder is missing.
    if (!m_frame.log.ok() && !std::filesystem::exists(m_logFolder, ec)) {
        // The folder does not exist (not yet, for an installed copy, or it went away while
        // receiving): it is made and the frame logged there. When it cannot be made, the
        // failed append says why.
        if (EnsureFolder(m_logFolder))
            m_frame.log = AppendDailyLog(m_logFolder, m_received, m_frame.rxTime);
    }
    return &m_frame;
}

void LiveReceiver::reset() {
    m_deframer.reset();
    // The deframer's reset keeps its dropped counts, so the counts at this moment are stored and
    // drops subtracts them.
    m_before = {m_deframer.droppedBytes(), m_deframer.droppedPieces(), 0};
    m_found = 0;
    m_dropSaid = false;
    m_brokenEscapes = 0;
    m_brokenSaid = 0;
}

LiveDrops LiveReceiver::drops() const {
    return {m_deframer.droppedBytes() - m_before.bytes,
            m_deframer.droppedPieces() - m_before.frames, m_found, m_brokenEscapes};
}

std::optional<std::string> LiveReceiver::dropNotice(std::string_view peer, bool ended) {
    std::string text;
    if (auto framing = framingNotice(peer, ended)) text = std::move(*framing);
    // Frames with a broken escape: the first at once, the number of all at the end.
    const std::size_t broken = m_brokenEscapes;
    // For example, one broken frame is said at once as "1 frame"; three more say nothing until
    // ended, then "4 frames".
    if (broken > m_brokenSaid && (m_brokenSaid == 0 || ended)) {
        if (!text.empty()) text += "; ";
        text += std::to_string(broken) + (broken == 1 ? " frame" : " frames") +
                " with a broken KISS escape from " + std::string(peer) +
                " refused: not decoded nor shared";
        m_brokenSaid = broken;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> LiveReceiver::framingNotice(std::string_view peer, bool ended) {
    const LiveDrops d = drops();
    const bool withoutFrames = d.found == 0 && d.bytes > 0;
    // Nothing when the line was already said. Otherwise it is said for a dropped long frame, or
    // for bytes with no frame found, either at the end or from 4096 bytes on.
    if (m_dropSaid ||
        !(d.frames > 0 || (withoutFrames && (ended || d.bytes >= kLiveDropNoticeBytes))))
        return std::nullopt;
    m_dropSaid = true;
    // Under 10 KB the exact count is given; above that it is rounded to the nearest KB, so 12800
    // bytes gives (12800 + 512) / 1024 = 13 KB.
    std::string text = d.bytes < 10 * 1024 ? std::to_string(d.bytes) + " bytes"
                                           : std::to_string((d.bytes + 512) / 1024) + " KB";
    text += " without KISS framing from ";
    text += peer;
    if (d.frames > 0) {
        text += " (" + GroupedNumber(d.frames) + (d.frames == 1 ? " frame" : " frames") +
                " longer than " + std::to_string(kLiveMaxFrameBytes / 1024) + " KB dropped)";
    }
    return text + ": is it a KISS server?";
}

}  // namespace orsel
