// SPDX-License-Identifier: GPL-2.0-or-later
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

// The effect takes each control as a fraction: the value in thousandths, and
// 0.5 + the value in thousandths for a range below zero. The sliders show the
// filter's own values, and every value maps to a fraction that the effect
// rounds back onto the same value.
// The number controls take keyframes, the check box does not.
Shotcut.KeyframableFilter {
    id: root

    // property, label, minimum, maximum, default, tip
    property var tracks: [
        ['brightness threshold', qsTr('Brightness threshold'), 0, 255, 160, qsTr('Only pixels darker than this count as possible line pixels')],
        ['colour-difference threshold', qsTr('Colour-difference threshold'), 0, 128, 60, qsTr('How grey a pixel must be; higher values also accept more colourful pixels')],
        ['difference threshold', qsTr('Difference threshold'), 0, 64, 10, qsTr('How much brighter the pixels on both sides must be for a pixel to count as part of a line')],
        ['bright gain', qsTr('Bright gain'), 0, 256, 64, qsTr('How strongly line pixels brighter than their surroundings are pushed brighter (128 = a gain of 1)')],
        ['dark gain', qsTr('Dark gain'), 0, 256, 128, qsTr('How strongly line pixels darker than their surroundings are pushed darker (128 = a gain of 1)')],
        ['offset', qsTr('Offset'), -128, 127, 0, qsTr('Makes all line pixels lighter (positive) or darker (negative)')]
    ]
    property string checkProperty: 'adjustment mode'
    property bool checkDefault: false
    property var defaultParameters: trackProperties().concat([checkProperty])

    function trackProperties() {
        var names = [];
        for (var i = 0; i < tracks.length; i++)
            names.push(tracks[i][0]);
        return names;
    }

    function defaultFractions() {
        var fractions = [];
        for (var i = 0; i < tracks.length; i++)
            fractions.push(toFraction(tracks[i], tracks[i][4]));
        return fractions;
    }

    function fractionBase(t) {
        return t[2] < 0 ? -500 : 0;
    }

    function toFraction(t, value) {
        return (value - fractionBase(t)) / 1000;
    }

    function toValue(t, fraction) {
        var value = fractionBase(t) + Math.round(Math.min(Math.max(fraction, 0), 1) * 1000);
        return Math.min(Math.max(value, t[2]), t[3]);
    }

    // A property the project leaves unset runs at the effect's own default.
    function trackFraction(i, position) {
        if (!filter.get(tracks[i][0]))
            return toFraction(tracks[i], tracks[i][4]);
        return filter.getDouble(tracks[i][0], position);
    }

    function setControls() {
        var position = getPosition();
        blockUpdate = true;
        for (var i = 0; i < tracks.length; i++) {
            sliders.itemAt(i).value = toValue(tracks[i], trackFraction(i, position));
            keyframeButtons.itemAt(i).checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(tracks[i][0]) > 0;
        }
        adjustmentMode.checked = !filter.get(checkProperty) ? checkDefault : filter.getDouble(checkProperty) >= 0.5;
        blockUpdate = false;
        var active = isSimpleKeyframesActive();
        for (var j = 0; j < tracks.length; j++)
            sliders.itemAt(j).enabled = active;
    }

    function updateSimpleKeyframes() {
        setControls();
        for (var i = 0; i < tracks.length; i++)
            updateFilter(tracks[i][0], toFraction(tracks[i], sliders.itemAt(i).value), keyframeButtons.itemAt(i), null);
    }

    keyframableParameters: trackProperties()
    startValues: defaultFractions()
    middleValues: defaultFractions()
    endValues: defaultFractions()
    width: 420
    height: 250
    Component.onCompleted: {
        if (filter.isNew) {
            for (var i = 0; i < tracks.length; i++)
                filter.set(tracks[i][0], toFraction(tracks[i], tracks[i][4]));
            filter.set(checkProperty, checkDefault ? 1 : 0);
            filter.savePreset(defaultParameters);
        }
        setControls();
    }

    GridLayout {
        columns: 4
        anchors.fill: parent
        anchors.margins: 8

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            Layout.columnSpan: 3
            parameters: defaultParameters
            onBeforePresetLoaded: resetSimpleKeyframes()
            onPresetSelected: {
                setControls();
                initializeSimpleKeyframes();
            }
        }

        Repeater {
            model: tracks.length

            delegate: Label {
                Layout.row: index + 1
                Layout.column: 0
                Layout.alignment: Qt.AlignRight
                text: tracks[index][1]

                Shotcut.HoverTip {
                    text: tracks[index][5]
                }
            }
        }

        Repeater {
            id: sliders

            model: tracks.length

            delegate: Shotcut.SliderSpinner {
                property var track: tracks[index]

                Layout.row: index + 1
                Layout.column: 1
                minimumValue: track[2]
                maximumValue: track[3]
                decimals: 0
                onValueChanged: updateFilter(track[0], toFraction(track, value), keyframeButtons.itemAt(index), getPosition())
            }
        }

        Repeater {
            model: tracks.length

            delegate: Shotcut.UndoButton {
                Layout.row: index + 1
                Layout.column: 2
                onClicked: sliders.itemAt(index).value = tracks[index][4]
            }
        }

        Repeater {
            id: keyframeButtons

            model: tracks.length

            delegate: Shotcut.KeyframesButton {
                Layout.row: index + 1
                Layout.column: 3
                onToggled: toggleKeyframes(checked, tracks[index][0], toFraction(tracks[index], sliders.itemAt(index).value))
            }
        }

        CheckBox {
            id: adjustmentMode

            Layout.row: tracks.length + 1
            Layout.column: 1
            text: qsTr('Adjustment mode')
            onCheckedChanged: {
                if (!blockUpdate)
                    filter.set(checkProperty, checked ? 1 : 0);
            }

            Shotcut.HoverTip {
                text: qsTr('Paints the line pixels found in a bright highlight instead of sharpening them, for tuning the thresholds')
            }
        }

        Shotcut.UndoButton {
            Layout.row: tracks.length + 1
            Layout.column: 2
            onClicked: adjustmentMode.checked = checkDefault
        }

        Item {
            Layout.row: tracks.length + 2
            Layout.fillHeight: true
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        function onInChanged() {
            updateSimpleKeyframes();
        }

        function onOutChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateInChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateOutChanged() {
            updateSimpleKeyframes();
        }

        function onPropertyChanged(name) {
            setControls();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setControls();
        }

        target: producer
    }
}
