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
        ['passes', qsTr('Passes'), 1, 32, 4, qsTr('How many smoothing passes to run; more passes smooth more')],
        ['coefficient', qsTr('Coefficient'), 1, 100, 20, qsTr('The strength of each pass, in hundredths (1 to 100 for 0.01 to 1.00)')]
    ]
    // The three stencils, modes 0, 1 and 2 (fractions 0, 0.001 and 0.002).
    property var modes: [qsTr('Central differences'), qsTr('Corner/Sobel mix'), qsTr('Full Sobel')]
    property int modeDefault: 1
    property string checkProperty: 'luminance only'
    property bool checkDefault: true
    property var defaultParameters: trackProperties().concat(['mode', checkProperty])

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
        modeCombo.currentIndex = !filter.get('mode') ? modeDefault : Math.min(Math.max(Math.round(filter.getDouble('mode') * 1000), 0), 2);
        luminanceOnly.checked = !filter.get(checkProperty) ? checkDefault : filter.getDouble(checkProperty) >= 0.5;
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
    height: 180
    Component.onCompleted: {
        if (filter.isNew) {
            for (var i = 0; i < tracks.length; i++)
                filter.set(tracks[i][0], toFraction(tracks[i], tracks[i][4]));
            filter.set('mode', modeDefault / 1000);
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

        Label {
            Layout.row: tracks.length + 1
            Layout.column: 0
            Layout.alignment: Qt.AlignRight
            text: qsTr('Mode')

            Shotcut.HoverTip {
                text: qsTr('How the local gradient is estimated')
            }
        }

        Shotcut.ComboBox {
            id: modeCombo

            Layout.row: tracks.length + 1
            Layout.column: 1
            Layout.fillWidth: true
            model: modes
            onCurrentIndexChanged: {
                if (!blockUpdate)
                    filter.set('mode', currentIndex / 1000);
            }
        }

        Shotcut.UndoButton {
            Layout.row: tracks.length + 1
            Layout.column: 2
            onClicked: modeCombo.currentIndex = modeDefault
        }

        CheckBox {
            id: luminanceOnly

            Layout.row: tracks.length + 2
            Layout.column: 1
            text: qsTr('Luminance only')
            onCheckedChanged: {
                if (!blockUpdate)
                    filter.set(checkProperty, checked ? 1 : 0);
            }

            Shotcut.HoverTip {
                text: qsTr('Smooth brightness only and leave colour untouched; off smooths Y, Cb and Cr alike')
            }
        }

        Shotcut.UndoButton {
            Layout.row: tracks.length + 2
            Layout.column: 2
            onClicked: luminanceOnly.checked = checkDefault
        }

        Item {
            Layout.row: tracks.length + 3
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
