import QtQuick 2.0
import org.shotcut.qml 1.0

// Velloran, the edge-preserving smoother, in Shotcut's list of video filters.
Metadata {
    type: Metadata.Filter
    name: "Velloran edge smoother"
    keywords: "smooth denoise jaggies antialias edge curvature velloran"
    mlt_service: "frei0r.velloran"
    qml: "ui.qml"
}
