// SPDX-License-Identifier: GPL-2.0-or-later
import QtQuick 2.0
import org.shotcut.qml 1.0

// Dravik, the line sharpener, in Shotcut's list of video filters. The
// keyframed properties hold the fractions the effect takes (the value in
// thousandths, 0.5 + that for the offset); each curve spans the control's
// range.
Metadata {
    type: Metadata.Filter
    name: qsTr("Dravik line sharpener")
    keywords: qsTr('sharpen line art outline anime cartoon') + ' dravik'
    mlt_service: "frei0r.dravik"
    qml: "ui.qml"

    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        simpleProperties: ['brightness threshold', 'colour-difference threshold', 'difference threshold', 'bright gain', 'dark gain', 'offset']
        parameters: [
            Parameter {
                name: qsTr('Brightness threshold')
                property: 'brightness threshold'
                isCurve: true
                minimum: 0
                maximum: 0.255
            },
            Parameter {
                name: qsTr('Colour-difference threshold')
                property: 'colour-difference threshold'
                isCurve: true
                minimum: 0
                maximum: 0.128
            },
            Parameter {
                name: qsTr('Difference threshold')
                property: 'difference threshold'
                isCurve: true
                minimum: 0
                maximum: 0.064
            },
            Parameter {
                name: qsTr('Bright gain')
                property: 'bright gain'
                isCurve: true
                minimum: 0
                maximum: 0.256
            },
            Parameter {
                name: qsTr('Dark gain')
                property: 'dark gain'
                isCurve: true
                minimum: 0
                maximum: 0.256
            },
            Parameter {
                name: qsTr('Offset')
                property: 'offset'
                isCurve: true
                minimum: 0.372
                maximum: 0.627
            }
        ]
    }
}
