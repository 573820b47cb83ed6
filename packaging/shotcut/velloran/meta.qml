// SPDX-License-Identifier: GPL-2.0-or-later
import QtQuick 2.0
import org.shotcut.qml 1.0

// Velloran, the edge-preserving smoother, in Shotcut's list of video filters.
// The keyframed properties hold fractions of each control's range, as the
// effect takes them.
Metadata {
    type: Metadata.Filter
    name: qsTr("Velloran edge smoother")
    keywords: qsTr('smooth denoise jaggies antialias edge curvature') + ' velloran'
    mlt_service: "frei0r.velloran"
    qml: "ui.qml"

    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        simpleProperties: ['passes', 'coefficient']
        parameters: [
            Parameter {
                name: qsTr('Passes')
                property: 'passes'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Coefficient')
                property: 'coefficient'
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
