// SPDX-License-Identifier: GPL-2.0-or-later
import QtQuick 2.0
import org.shotcut.qml 1.0

// Velloran, the edge-preserving smoother, in Shotcut's list of video filters.
// The keyframed properties hold the fractions the effect takes (the value in
// thousandths); each curve spans the control's range.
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
                minimum: 0.001
                maximum: 0.032
            },
            Parameter {
                name: qsTr('Coefficient')
                property: 'coefficient'
                isCurve: true
                minimum: 0.001
                maximum: 0.1
            }
        ]
    }
}
