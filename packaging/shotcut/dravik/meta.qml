import QtQuick 2.0
import org.shotcut.qml 1.0

// Dravik, the line sharpener, in Shotcut's list of video filters.
Metadata {
    type: Metadata.Filter
    name: "Dravik line sharpener"
    keywords: "sharpen line art outline anime cartoon dravik"
    mlt_service: "frei0r.dravik"
    qml: "ui.qml"
}
